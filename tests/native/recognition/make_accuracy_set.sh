#!/bin/sh
# Renders the recognition accuracy set into $1: one PNG per case and, beside
# it, a .txt with the lines it shows, top to bottom. UI screens go to $1/ui.
set -eu
out=$1
mkdir -p "$out"
latin=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
han=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc

# render NAME WIDTH HEIGHT FONT POINTSIZE LINE_STEP LINES_FILE
render() {
  name=$1 width=$2 height=$3 font=$4 size=$5 step=$6 lines=$7
  set -- -size "${width}x${height}" xc:white -font "$font" -pointsize "$size" -fill black
  y=$((step))
  while IFS= read -r line; do
    set -- "$@" -annotate "+24+$y" "$line"
    y=$((y + step))
  done < "$lines"
  convert "$@" -alpha off "$out/$name.png"
  cp "$lines" "$out/$name.txt"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%s\n' "The quick brown fox jumps over the lazy dog" > "$tmp/en"
render en_line 760 64 "$latin" 28 44 "$tmp/en"

printf '%s\n' "今天下午三点在会议室讨论项目进度" > "$tmp/zh"
render zh_line 620 64 "$han" 32 46 "$tmp/zh"

cat > "$tmp/doc" <<'TXT'
Meeting notes for the quarterly review
Revenue grew by 12 percent this quarter
下周一提交最终版本的设计方案
Contact: support@example.com or call 555-0142
请大家按时参加周五的团队会议
TXT
render document 900 420 "$han" 30 72 "$tmp/doc"
convert "$out/document.png" -background white -rotate 5 -alpha off "$out/document_rot5.png"
cp "$tmp/doc" "$out/document_rot5.txt"
convert "$out/document.png" -rotate 180 -alpha off "$out/document_rot180.png"
cp "$tmp/doc" "$out/document_rot180.txt"

cat > "$tmp/ui" <<'TXT'
File Edit View Window Help
Save changes before closing?
Settings and preferences
Downloads 3 items remaining
TXT
render ui_small 420 120 "$latin" 14 24 "$tmp/ui"

: > "$tmp/page"
for i in 1 2 3 4 5 6 7 8 9 10; do
  printf '%s\n' "Line $i of the report lists the open tasks for today" >> "$tmp/page"
  printf '%s\n' "第${i}项任务需要在本周内完成并提交审核" >> "$tmp/page"
  printf '%s\n' "Review item $i with the team before the deadline" >> "$tmp/page"
done
render page30 1000 1290 "$han" 26 42 "$tmp/page"

# A 1920x1080 desktop-like screenshot: title bar, sidebar, content panel.
cat > "$tmp/screen" <<'TXT'
Project Dashboard
Inbox
Calendar
Reports
Weekly status update for the design team
All milestones for the beta release are on track
下午两点召开产品评审会议
Remember to back up your files before Friday
TXT
convert -size 1920x1080 xc:'#f4f5f7' \
  -fill '#2b3a55' -draw 'rectangle 0,0 1920,64' \
  -fill '#e1e4ea' -draw 'rectangle 0,64 320,1080' \
  -fill white -draw 'rectangle 380,120 1860,1020' \
  -font "$latin" -pointsize 26 -fill white -annotate +32+44 "Project Dashboard" \
  -pointsize 22 -fill '#1f2430' -annotate +40+140 "Inbox" -annotate +40+200 "Calendar" -annotate +40+260 "Reports" \
  -pointsize 24 -annotate +440+200 "Weekly status update for the design team" \
  -annotate +440+260 "All milestones for the beta release are on track" \
  -font "$han" -annotate +440+320 "下午两点召开产品评审会议" \
  -font "$latin" -annotate +440+380 "Remember to back up your files before Friday" \
  -alpha off "$out/screen_1080p.png"
cp "$tmp/screen" "$out/screen_1080p.txt"

# UI screens as a user meets them. Each line of the .txt is one piece of text
# that stands apart on the screen (a label, a button, a table cell), so the
# score does not depend on how a row of separate pieces is split.
ui=$out/ui
mkdir -p "$ui"

# settings PALETTE: a settings page with switches, light or dark.
settings() {
  name=$1 bg=$2 fg=$3 dim=$4 rule=$5 on=$6 off=$7
  convert -size 640x360 "xc:$bg" \
    -fill "$rule" -draw 'rectangle 24,96 616,96' -draw 'rectangle 24,152 616,152' \
    -draw 'rectangle 24,208 616,208' -draw 'rectangle 24,264 616,264' \
    -fill "$on" -draw 'roundrectangle 552,64 600,88 12,12' -draw 'roundrectangle 552,176 600,200 12,12' \
    -fill "$off" -draw 'roundrectangle 552,120 600,144 12,12' \
    -fill white -draw 'circle 588,76 588,86' -draw 'circle 588,188 588,198' -draw 'circle 564,132 564,142' \
    -font "$bold" -pointsize 22 -fill "$fg" -annotate +24+44 "Settings" \
    -font "$latin" -pointsize 16 -annotate +24+82 "Dark mode" -annotate +24+138 "Start at login" \
    -annotate +24+194 "Show reminders on the desktop" \
    -font "$han" -annotate +24+250 "每日提醒时间" -font "$latin" -annotate +520+250 "09:00" \
    -pointsize 13 -fill "$dim" -annotate +24+300 "Version 2.4.1 (build 3187)" \
    -alpha off "$ui/$name.png"
  printf '%s\n' "Settings" "Dark mode" "Start at login" "Show reminders on the desktop" "每日提醒时间" "09:00" \
    "Version 2.4.1 (build 3187)" > "$ui/$name.txt"
}
settings ui_settings_light '#ffffff' '#1f2937' '#6b7280' '#e5e7eb' '#2563eb' '#d1d5db'
settings ui_settings_dark '#1e1f22' '#e6e6e6' '#9aa0a6' '#3a3b3f' '#4c8bf5' '#55575c'

# Coloured buttons, white or dark labels.
convert -size 680x170 xc:'#f8f9fb' \
  -fill '#2563eb' -draw 'roundrectangle 24,30 164,74 8,8' \
  -fill '#dc2626' -draw 'roundrectangle 184,30 324,74 8,8' \
  -fill '#16a34a' -draw 'roundrectangle 344,30 484,74 8,8' \
  -fill white -stroke '#9ca3af' -draw 'roundrectangle 504,30 644,74 8,8' -stroke none \
  -fill '#f59e0b' -draw 'roundrectangle 24,100 204,144 8,8' \
  -fill '#7c3aed' -draw 'roundrectangle 224,100 424,144 22,22' \
  -font "$bold" -pointsize 17 -fill white -annotate +70+58 "Save" -annotate +224+58 "Delete" \
  -font "$han" -annotate +396+58 "确认" \
  -font "$bold" -fill '#374151' -annotate +544+58 "Cancel" \
  -fill '#1f2937' -annotate +86+128 "Retry" \
  -fill white -annotate +264+128 "Upgrade now" \
  -alpha off "$ui/ui_buttons.png"
printf '%s\n' "Save" "Delete" "确认" "Cancel" "Retry" "Upgrade now" > "$ui/ui_buttons.txt"

# A table with rules, currency and units.
convert -size 760x250 xc:white \
  -fill '#f3f4f6' -draw 'rectangle 20,20 740,60' \
  -fill none -stroke '#d1d5db' -draw 'rectangle 20,20 740,220' \
  -draw 'line 20,60 740,60' -draw 'line 20,100 740,100' -draw 'line 20,140 740,140' -draw 'line 20,180 740,180' \
  -draw 'line 260,20 260,220' -draw 'line 420,20 420,220' -draw 'line 580,20 580,220' -stroke none \
  -font "$bold" -pointsize 16 -fill '#111827' \
  -annotate +36+46 "Item" -annotate +276+46 "Quantity" -annotate +436+46 "Price" -annotate +596+46 "Total" \
  -font "$latin" \
  -annotate +36+86 "Coffee beans" -annotate +276+86 "2 kg" -annotate +436+86 "¥68.00" -annotate +596+86 "¥136.00" \
  -annotate +36+126 "USB-C cable" -annotate +276+126 "3 pcs" -annotate +436+126 "\$12.99" -annotate +596+126 "\$38.97" \
  -annotate +36+166 "Cloud storage" -annotate +276+166 "2 TB" -font "$han" -annotate +436+166 "¥25/月" -annotate +596+166 "¥300/年" -font "$latin" \
  -annotate +36+206 "Room" -annotate +276+206 "21.5°C" -annotate +436+206 "45%" -annotate +596+206 "1.2 kWh" \
  -alpha off "$ui/ui_table.png"
printf '%s\n' "Item" "Quantity" "Price" "Total" "Coffee beans" "2 kg" "¥68.00" "¥136.00" "USB-C cable" "3 pcs" \
  "\$12.99" "\$38.97" "Cloud storage" "2 TB" "¥25/月" "¥300/年" "Room" "21.5°C" "45%" "1.2 kWh" > "$ui/ui_table.txt"

# 12 to 14 px text, as in status bars and footers.
convert -size 520x200 xc:white -font "$latin" -fill '#374151' \
  -pointsize 12 -annotate +16+30 "Last synced 2 minutes ago" \
  -annotate +16+58 "Showing 1-20 of 148 results" \
  -pointsize 13 -annotate +16+90 "Storage: 3.2 GB of 15 GB used" \
  -annotate +16+120 "Press Ctrl+Shift+S to take a screenshot" \
  -pointsize 14 -annotate +16+152 "Terms of Service" -annotate +200+152 "Privacy Policy" \
  -font "$han" -pointsize 14 -annotate +16+182 "已保存到本地" \
  -alpha off "$ui/ui_small_text.png"
printf '%s\n' "Last synced 2 minutes ago" "Showing 1-20 of 148 results" "Storage: 3.2 GB of 15 GB used" \
  "Press Ctrl+Shift+S to take a screenshot" "Terms of Service" "Privacy Policy" "已保存到本地" > "$ui/ui_small_text.txt"

# A log view: monospaced, light on dark, several colours.
convert -size 860x200 xc:'#0d1117' -font "$mono" -pointsize 14 \
  -fill '#c9d1d9' -annotate +16+32 "2026-03-14 09:12:05 INFO server started on port 8080" \
  -fill '#e3b341' -annotate +16+62 "2026-03-14 09:12:06 WARN cache miss for key user:42" \
  -fill '#f85149' -annotate +16+92 "2026-03-14 09:12:09 ERROR connection reset by peer" \
  -fill '#7ee787' -annotate +16+122 "[worker-3] processed 1024 items in 2.5s" \
  -fill '#c9d1d9' -annotate +16+152 "GET /api/todos?page=2 200 18ms" \
  -alpha off "$ui/ui_log_view.png"
printf '%s\n' "2026-03-14 09:12:05 INFO server started on port 8080" "2026-03-14 09:12:06 WARN cache miss for key user:42" \
  "2026-03-14 09:12:09 ERROR connection reset by peer" "[worker-3] processed 1024 items in 2.5s" \
  "GET /api/todos?page=2 200 18ms" > "$ui/ui_log_view.txt"

# Check boxes, radio buttons and round icons beside their labels.
convert -size 560x250 xc:white -stroke '#6b7280' -strokewidth 2 -fill white \
  -draw 'roundrectangle 24,20 42,38 3,3' -draw 'circle 33,119 33,128' -draw 'circle 33,159 33,168' \
  -fill '#2563eb' -stroke '#2563eb' -draw 'roundrectangle 24,60 42,78 3,3' -draw 'circle 33,119 33,123' \
  -fill none -stroke white -strokewidth 3 -draw 'polyline 28,69 32,74 39,64' -stroke none \
  -fill '#f97316' -draw 'circle 33,207 33,221' -fill '#10b981' -draw 'circle 303,207 303,221' \
  -font "$latin" -pointsize 16 -fill '#111827' \
  -annotate +54+35 "Remember me" -annotate +54+75 "Send me weekly updates" \
  -annotate +54+125 "Daily" -annotate +54+165 "Weekly" \
  -annotate +58+213 "Alice Chen" -font "$han" -annotate +328+213 "项目组 8 人" \
  -alpha off "$ui/ui_checkboxes.png"
printf '%s\n' "Remember me" "Send me weekly updates" "Daily" "Weekly" "Alice Chen" "项目组 8 人" > "$ui/ui_checkboxes.txt"

# Chinese and Latin in one line, with spaces between them.
convert -size 700x230 xc:white -font "$han" -pointsize 20 -fill '#1f2937' \
  -annotate +24+44 "打开 Settings 页面修改 Wi-Fi 密码" \
  -annotate +24+94 "本周完成 3 个 PR 和 2 次 Code Review" \
  -annotate +24+144 "下载 Norlet 2.4 版本" \
  -annotate +24+194 "会议 ID: 845 2231 9907" \
  -alpha off "$ui/ui_mixed.png"
printf '%s\n' "打开 Settings 页面修改 Wi-Fi 密码" "本周完成 3 个 PR 和 2 次 Code Review" "下载 Norlet 2.4 版本" \
  "会议 ID: 845 2231 9907" > "$ui/ui_mixed.txt"
