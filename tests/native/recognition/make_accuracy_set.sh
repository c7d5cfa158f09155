#!/bin/sh
# Renders the recognition accuracy set into $1: one PNG per case and, beside
# it, a .txt with the lines it shows, top to bottom.
set -eu
out=$1
mkdir -p "$out"
latin=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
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
