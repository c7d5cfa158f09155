#!/usr/bin/env python3
"""Draws the real-program screen set: pages of our own in the Debian web
browser, GTK 3 dialogs and a terminal with a CJK font under Xvfb.

Usage: make_real.py OUT_DIR
Each screen is NAME.png, NAME.txt (one visual row a line, pieces split by a
tab) and NAME.rows (per row: top, bottom, text height, font size; the
terminal's and dialogs' rows are placed from their cell and font size, so
they are near, not exact). The text is what the program was asked to draw,
plus the dialogs' stock button labels. The held-out part is drawn once from
a fixed seed.
"""
import html
import os
import random
import subprocess
import sys
import tempfile
import time

OUT = sys.argv[1]
TMP = tempfile.mkdtemp()
rng = random.Random(70)

CJK_SANS = "'WenQuanYi Zen Hei', 'DejaVu Sans', 'Noto Color Emoji', Symbola"
CJK_MICRO = "'WenQuanYi Micro Hei', 'DejaVu Sans', 'Noto Color Emoji', Symbola"
LATIN = "'DejaVu Sans', 'WenQuanYi Zen Hei', 'Noto Color Emoji', Symbola"

# Line icons as a settings sidebar draws them: strokes in the text's colour.
SVG_ICONS = [
    '<circle cx="12" cy="12" r="3"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3M5 5l2 2M17 17l2 2M5 19l2-2M17 7l2-2"/>',
    '<path d="M6 16V11a6 6 0 0 1 12 0v5l2 2H4z"/><path d="M10 20h4"/>',
    '<rect x="5" y="11" width="14" height="9" rx="2"/><path d="M8 11V8a4 4 0 0 1 8 0v3"/>',
    '<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>',
    '<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 7l9 6 9-6"/>',
    '<path d="M4 6h16M4 12h16M4 18h16"/>',
    '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 3"/>',
    '<path d="M12 3l2.6 5.6 6 .6-4.5 4 1.3 6L12 16l-5.4 3.2 1.3-6-4.5-4 6-.6z"/>',
    '<rect x="4" y="4" width="7" height="7"/><rect x="13" y="4" width="7" height="7"/>'
    '<rect x="4" y="13" width="7" height="7"/><rect x="13" y="13" width="7" height="7"/>',
    '<path d="M3 12h4l3-8 4 16 3-8h4"/>',
]
EMOJI = ["📅", "🔔", "📝", "⭐", "⚙️", "📁", "🔒", "👤", "✉️", "🏠"]
SYMBOLS = ["☰", "⚙", "✉", "★", "☎", "⌂", "✎", "♫"]

THEMES = {
    "light": ("#ffffff", "#1f2328", "#f3f4f6", "#d0d7de"),
    "dark": ("#1e1f22", "#e6e6e6", "#2b2d31", "#44474d"),
}

screens = []  # (name, rows, geometry, png source)


def svg_icon(size, color):
    path = rng.choice(SVG_ICONS)
    return (f'<svg width="{size}" height="{size}" viewBox="0 0 24 24" fill="none" stroke="{color}" '
            f'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" '
            f'style="vertical-align:middle;margin-right:{size // 2}px">{path}</svg>')


def icon(kind, size, color):
    if kind == "svg":
        return svg_icon(size, color)
    glyph = rng.choice(EMOJI if kind == "emoji" else SYMBOLS)
    return f'<span style="margin-right:{size // 2}px">{glyph}</span>'


# Row texts: Chinese beside digits and Latin with real spaces, Chinese words
# set apart, masked values, keys.
def cn_spaced():
    n = rng.randint(2, 99)
    return rng.choice([
        f"共 {n} 项", f"已完成 {n} 个任务", f"余额 {rng.randint(100, 9999)} 元", f"重量 {n}.{rng.randint(0, 9)} kg",
        f"T{rng.randint(1, 3)} 航站楼 {rng.randint(6, 22):02d}:{rng.randint(0, 59):02d} 登机",
        f"第 {n} 周 周报", f"剩余 {n} 天", f"版本 {rng.randint(1, 9)}.{rng.randint(0, 20)}.{rng.randint(0, 9)} 已发布",
        f"温度 {rng.randint(-5, 35)} °C", f"下载 {n} MB", f"会议室 B{rng.randint(1, 12)} 下午 {rng.randint(1, 6)} 点",
        f"订单 {rng.randint(10000, 99999)} 已发货", f"库存 {n} 件 单价 {rng.randint(5, 500)} 元",
        f"张三 李四 王五", f"北京 上海 广州 深圳", f"早餐 午餐 晚餐", f"使用 Linux 系统 {n} 年",
        f"{n} 条新消息", f"{rng.randint(2019, 2026)} 年 {rng.randint(1, 12)} 月 {rng.randint(1, 28)} 日",
        f"步数 {rng.randint(1000, 20000)} 步", f"心率 {rng.randint(55, 120)} 次/分",
    ])


def en_line():
    n = rng.randint(2, 99)
    return rng.choice([
        f"{n} items selected", f"Balance ${rng.randint(10, 999)}.{rng.randint(10, 99)}", f"Updated {n} minutes ago",
        f"Build {rng.randint(100, 999)} passed", f"Gate B{n} boarding at {rng.randint(6, 22):02d}:{rng.randint(0, 59):02d}",
        f"Meeting room {rng.randint(1, 9)}", f"Disk usage {n}%", f"Version {rng.randint(1, 9)}.{rng.randint(0, 20)}",
    ])


SIDEBAR_CN = ["通用", "账户", "通知", "隐私", "外观", "快捷键", "存储", "网络", "关于", "同步"]
SIDEBAR_EN = ["General", "Account", "Notifications", "Privacy", "Appearance", "Shortcuts", "Storage", "Network",
              "About", "Sync"]


def page(theme, font, px, body):
    bg, fg, panel, rule = THEMES[theme]
    return (f'<!doctype html><html><head><meta charset="utf-8"><style>'
            f'html,body{{margin:0;background:{bg};color:{fg};font-family:{font};font-size:{px}px}}'
            f'.row{{display:flex;align-items:center;white-space:pre;position:absolute;left:0}}'
            f'.p{{margin-right:{px * 3}px}}'
            f'.btn{{display:inline-flex;align-items:center;justify-content:center;border:1px solid {rule};'
            f'border-radius:6px;background:{panel};margin-right:{px // 2}px}}'
            f'input{{font:inherit;color:{fg};background:{panel};border:1px solid {rule};padding:2px 6px}}'
            f'</style></head><body>{body}</body></html>')


def chromium_screen(name, theme, font, px, scale, width, height, rows_spec):
    """rows_spec: list of (pieces, html) laid out top to bottom, one row each."""
    bg, fg, panel, rule = THEMES[theme]
    line = int(px * 2.2)
    body, rows, geometry = [], [], []
    top = px
    for pieces, markup in rows_spec:
        h = line * 2 if markup.startswith("<button-row>") else line
        markup = markup.replace("<button-row>", "")
        body.append(f'<div class="row" style="top:{top}px;left:{px}px;height:{h}px">{markup}</div>')
        rows.append(pieces)
        geometry.append((top * scale, (top + h) * scale, px * 0.8 * scale, px))
        top += h + px // 2
        if (top + line) * 1.0 > height:
            break
    rows = rows[:len(body)]
    doc = os.path.join(TMP, name + ".html")
    with open(doc, "w") as f:
        f.write(page(theme, font, px, "".join(body)))
    png = os.path.join(TMP, name + ".png")
    subprocess.run(["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    "--force-color-profile=srgb", f"--force-device-scale-factor={scale}",
                    f"--window-size={width},{height}", f"--screenshot={png}", "file://" + doc],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    screens.append((name, rows, geometry, png))


def esc(t):
    return html.escape(t)


def spaced_rows(n, lang, theme, px):
    bg, fg, panel, rule = THEMES[theme]
    out = []
    for _ in range(n):
        a = cn_spaced() if lang == "cn" or rng.random() < 0.7 else en_line()
        b = cn_spaced() if rng.random() < 0.5 else en_line()
        kind = rng.choice(["none", "svg", "emoji", "symbol"])
        lead = "" if kind == "none" else icon(kind, px + 2, fg)
        out.append(([a, b], f'{lead}<span class="p">{esc(a)}</span><span>{esc(b)}</span>'))
    return out


def sidebar_rows(lang, theme, px):
    bg, fg, panel, rule = THEMES[theme]
    names = SIDEBAR_CN if lang == "cn" else SIDEBAR_EN
    out = []
    kind = rng.choice(["svg", "svg", "emoji", "symbol"])
    for label in names:
        note = cn_spaced() if lang == "cn" else en_line()
        out.append(([label, note], f'{icon(kind, px + 4, fg)}<span style="width:{px * 9}px">{esc(label)}</span>'
                                   f'<span>{esc(note)}</span>'))
    return out


def masked_rows(lang, px):
    out = []
    secret = "".join(rng.choice("abcdefgh12345") for _ in range(rng.randint(6, 12)))
    label = "密码" if lang == "cn" else "Password"
    # Chromium draws a password field's characters as bullets.
    out.append(([label, "•" * len(secret)],
                f'<span class="p">{label}</span><input type="password" value="{secret}" size="14">'))
    card = f"**** **** **** {rng.randint(1000, 9999)}"
    out.append((["银行卡" if lang == "cn" else "Card", card],
                f'<span class="p">{"银行卡" if lang == "cn" else "Card"}</span><span>{card}</span>'))
    phone = f"1{rng.randint(30, 89)}****{rng.randint(1000, 9999)}"
    out.append((["手机" if lang == "cn" else "Phone", phone],
                f'<span class="p">{"手机" if lang == "cn" else "Phone"}</span><span>{phone}</span>'))
    pin = "•" * rng.randint(4, 8)
    out.append((["PIN", pin], f'<span class="p">PIN</span><span>{pin}</span>'))
    return out


def key_rows(px):
    keys = [["7", "8", "9", "÷"], ["4", "5", "6", "×"], ["1", "2", "3", "-"], ["0", ".", "=", "+"],
            ["(", ")", "%", "C"]]
    out = []
    size = px * 3
    for row in keys:
        markup = "".join(f'<span class="btn" style="width:{size}px;height:{size}px">{esc(k)}</span>' for k in row)
        out.append((row, "<button-row>" + markup))
    return out


def width_rows(lang):
    if lang == "cn":
        rows = [["价格 ￥128", "首页｜设置｜帮助"], ["路径：文档／报告", "数量：12，单价：5"]]
    else:
        rows = [["Price $128", "Home | Settings | Help"], ["Path: docs/report", "Qty: 12, each: 5"]]
    return [(r, "".join(f'<span class="p">{esc(t)}</span>' for t in r)) for r in rows]


def make_chromium():
    kinds = ["spaced", "sidebar", "masked", "keys", "mixed"]
    i = 0
    for kind in kinds:
        for variant in range(3):
            theme = rng.choice(["light", "dark"])
            lang = rng.choice(["cn", "cn", "en"])
            scale = rng.choice([1, 1.25, 1.5])
            px = rng.choice([11, 12, 13, 14, 16, 18, 22, 28, 36]) if kind != "keys" else rng.choice([14, 18, 24])
            font = rng.choice([CJK_SANS, CJK_MICRO, LATIN])
            w, h = rng.choice([(1280, 800), (1024, 768), (1440, 900)])
            if kind == "spaced":
                spec = spaced_rows(14, lang, theme, px)
            elif kind == "sidebar":
                spec = sidebar_rows(lang, theme, px)
            elif kind == "masked":
                spec = masked_rows(lang, px) + spaced_rows(4, lang, theme, px)
            elif kind == "keys":
                spec = key_rows(px)
            else:
                spec = width_rows(lang) + masked_rows(lang, px)[:2] + sidebar_rows(lang, theme, px)[:4] + spaced_rows(
                    4, lang, theme, px)
            scale_name = int(scale * 100)
            name = f"browser_{kind}_{variant}_{theme}_{px}px_{scale_name}"
            chromium_screen(name, theme, font, px, scale, w, h, spec)
            i += 1


class Xvfb:
    def __init__(self, width, height, display=":77"):
        self.display = display
        self.proc = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)

    def shot(self, png):
        subprocess.run(["import", "-display", self.display, "-window", "root", png], check=True)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def term_lines(lang, n):
    out = []
    for _ in range(n):
        t = f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:{rng.randint(0, 59):02d}"
        out.append(rng.choice([
            f"[{t}] 任务 {rng.randint(1, 99)} 完成 用时 {rng.randint(1, 60)} 秒",
            f"[{t}] 警告 磁盘 /dev/sda{rng.randint(1, 4)} 剩余 {rng.randint(1, 30)} GB",
            f"E{rng.randint(100, 999)} {t} 连接 超时",
            f"-rw-r--r-- 1 user {rng.randint(100, 99999)} 报告_{rng.randint(1, 9)}.txt",
            f"drwxr-xr-x 2 user 4096 照片 {rng.randint(2020, 2026)}",
            f"下载 {rng.randint(1, 99)}% {rng.randint(1, 900)} KB/s",
            f"commit {rng.randint(1000000, 9999999)} 修复 登录 问题",
            f"[{t}] build {rng.randint(1, 300)} ok",
            f"用户 张三 登录 {t}",
        ]))
    return out


def make_terminals():
    for k in range(6):
        theme = ["light", "dark"][k % 2]
        size = [11, 13, 16, 20, 14, 24][k]
        font = ["WenQuanYi Zen Hei Mono", "WenQuanYi Micro Hei Mono"][k // 3 % 2]
        lines = term_lines("cn", 22 if size < 18 else 14)
        text = os.path.join(TMP, f"term{k}.txt")
        with open(text, "w") as f:
            f.write("\n".join(lines) + "\n")
        x = Xvfb(1280, 800)
        fg, bg = ("black", "white") if theme == "light" else ("gray90", "#1e1f22")
        p = subprocess.Popen(["xterm", "-display", x.display, "-geometry", "100x26+0+0", "-fa", "DejaVu Sans Mono", "-fd", font, "-fs",
                              str(size), "-fg", fg, "-bg", bg, "-bw", "0", "+sb", "-e",
                              f"cat {text}; stty -echo; tput civis; sleep 30"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2.5)
        name = f"terminal_{k}_{theme}_{size}pt"
        png = os.path.join(TMP, name + ".png")
        x.shot(png)
        p.terminate()
        p.wait()
        x.close()
        cell = size * 96 / 72 * 1.17
        geometry = [(i * cell, (i + 1) * cell, size * 96 / 72 * 0.8, size * 96 / 72) for i in range(len(lines))]
        screens.append((name, [[l] for l in lines], geometry, png))


def make_dialogs():
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", NO_AT_BRIDGE="1", GTK_THEME="Adwaita")
    dialogs = [
        ("list", ["zenity", "--list", "--width=700", "--height=420", "--text=本周 任务 共 5 项",
                  "--column=名称", "--column=数量", "--column=状态",
                  "周报", "3 份", "已完成", "会议 B2", "14 点", "进行中", "报销", "560 元", "待审批",
                  "Backup", "12 GB", "done", "体检", "8 月 20 日", "预约"],
         [["本周 任务 共 5 项"], ["名称", "数量", "状态"], ["周报", "3 份", "已完成"], ["会议 B2", "14 点", "进行中"],
          ["报销", "560 元", "待审批"], ["Backup", "12 GB", "done"], ["体检", "8 月 20 日", "预约"],
          ["Cancel", "OK"]]),
        ("entry", ["zenity", "--entry", "--width=460", "--text=请输入 Wi-Fi 密码 (8 位以上)", "--hide-text",
                   "--entry-text=hunter2024"],
         # GTK draws a hidden entry's characters as black circles.
         [["请输入 Wi-Fi 密码 (8 位以上)"], ["●" * 10], ["Cancel", "OK"]]),
        ("question", ["zenity", "--question", "--width=420", "--text=删除 3 个文件 共 12 MB?"],
         [["删除 3 个文件 共 12 MB?"], ["No", "Yes"]]),
        ("info", ["zenity", "--info", "--width=420", "--text=Backup finished: 128 files, 4.2 GB"],
         [["Backup finished: 128 files, 4.2 GB"], ["OK"]]),
    ]
    for k, (kind, cmd, rows) in enumerate(dialogs):
        theme = ["light", "dark"][k % 2]
        denv = dict(env, GTK_THEME="Adwaita:dark" if theme == "dark" else "Adwaita")
        scale = [1, 1, 2, 1][k]
        if scale != 1:
            denv["GDK_SCALE"] = str(scale)
        x = Xvfb(1024, 768)
        p = subprocess.Popen(cmd, env=dict(denv, DISPLAY=x.display), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(6.0)
        name = f"dialog_{kind}_{theme}_{scale * 100}"
        png = os.path.join(TMP, name + ".png")
        x.shot(png)
        p.terminate()
        p.wait()
        x.close()
        geometry = [(0, 0, 14 * scale * 0.8, 14) for _ in rows]
        screens.append((name, rows, geometry, png))


def write():
    names = sorted(s[0] for s in screens)
    held = set(random.Random(7070).sample(names, len(names) // 3))
    for name, rows, geometry, png in screens:
        part = "held" if name in held else "tune"
        d = os.path.join(OUT, part)
        os.makedirs(d, exist_ok=True)
        out = os.path.join(d, name + ".png")
        if name.startswith("browser"):
            # The browser's rows were placed exactly: its page stays whole.
            subprocess.run(["convert", png, "-define", "png:compression-level=9", "-strip", out], check=True)
        else:
            # The terminal's and dialogs' windows are cut from the black root
            # window and set on a margin of their own colour.
            cut = os.path.join(TMP, name + "-cut.png")
            subprocess.run(["convert", png, "-bordercolor", "black", "-border", "1", "-trim", "+repage", cut],
                           check=True)
            corner = subprocess.run(["convert", cut, "-format", "%[pixel:p{2,2}]", "info:"], check=True,
                                    capture_output=True, text=True).stdout
            subprocess.run(["convert", cut, "-bordercolor", corner, "-border", "24",
                            "-define", "png:compression-level=9", "-strip", out], check=True)
        with open(os.path.join(d, name + ".txt"), "w") as f:
            for r in rows:
                f.write("\t".join(r) + "\n")
        with open(os.path.join(d, name + ".rows"), "w") as f:
            for g in geometry:
                f.write("%.1f %.1f %.1f %d\n" % g)


make_chromium()
make_terminals()
make_dialogs()
write()
