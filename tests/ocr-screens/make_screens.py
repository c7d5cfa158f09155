#!/usr/bin/env python3
"""Renders the UI screen set for the recognition tests and benchmarks.

make_screens.py OUT RENDERER SRC_DIR

Writes OUT/tune and OUT/held (two thirds and one third of the screens, split
once by a fixed seed). Each screen is NAME.png with NAME.txt beside it: one
line per visual row, top to bottom, the separate pieces of a row (cells,
labels, buttons) joined by a tab. NAME.rows holds, per row of NAME.txt, the
row's top and bottom and its text height in device pixels and its font size
in CSS pixels. Everything comes from one seed, so the same fonts and web view
render the same set.
"""

import json
import os
import random
import subprocess
import sys
import tempfile
import unicodedata

SEED = 20261217
SCALES = [1.0, 1.25, 1.5]
LATIN = ["DejaVu Sans", "DejaVu Serif", "DejaVu Sans Condensed", "DejaVu Sans Mono"]
HAN = ["WenQuanYi Zen Hei", "WenQuanYi Zen Hei Sharp", "WenQuanYi Zen Hei Mono"]
SIZES = [(1280, 800), (1366, 768), (1440, 900), (1920, 1080), (1600, 900), (1024, 768), (2560, 1440)]

WORDS = ("report budget review update invoice meeting draft release build deploy server client order shipping "
         "account profile backup network storage project design status weekly monthly summary export import "
         "schedule customer payment refund ticket support billing contract travel expense agenda notes").split()
ZH = ("项目 进度 会议 报告 预算 审核 发布 客户 订单 付款 退款 设计 方案 周报 月度 总结 提醒 日程 任务 团队 "
      "同步 备份 网络 存储 设置 账号 安全 通知 消息 文件 下载 上传 合同 出差 报销 计划 完成 待办 评论").split()
NAMES = ["Alice Chen", "Bob Li", "王小明", "李华", "Carol Wu", "张伟", "David Park", "陈静", "Emma Liu", "刘洋",
         "Frank Zhao", "孙丽", "Grace Lin", "周杰", "Henry Xu", "吴敏"]
DOMAINS = ["example.com", "docs.example.org", "mail.test.net", "cdn.example.io", "intranet.local"]
PALETTES = [  # background, panel, text, muted, accent, rule
    ("#ffffff", "#f4f5f7", "#1f2430", "#5f6675", "#2f6fe4", "#d5d9e0"),
    ("#1e1f24", "#2a2c33", "#e8e9ee", "#a3a7b3", "#6ea8ff", "#3c3f48"),
    ("#fbf6ea", "#f1e8d4", "#3b2f20", "#7a6a52", "#b0632a", "#d9ccb0"),
    ("#0f1b2d", "#16263d", "#dfe8f5", "#93a5bf", "#35c2a0", "#29405f"),
    ("#f3fbf6", "#e3f3ea", "#173325", "#4c6b5a", "#1e8f5a", "#c4e2d1"),
    ("#ffffff", "#fafafa", "#000000", "#444444", "#c62828", "#bbbbbb"),
]
OWN_PAGES = ["about", "anniversary", "chat-standalone", "desktop-month", "dispatch-standalone", "edit-todo-popup",
             "feedback", "habit-workbench", "login", "note-editor", "note-invite-popup", "note-select",
             "notes-standalone", "screenshot-ocr-result", "settings", "share-response-popup", "tools-standalone",
             "team-standalone-v2", "dispatch-3d-workbench"]
OWN_THEMES = ["light", "dark", "sepia", "mint", "ocean", "harbor", "high-contrast", "ink", "iris", "sakura"]
DARK_THEMES = {"dark", "harbor", "ink", "mountain"}


class Gen:
    def __init__(self, rng):
        self.r = rng

    def pick(self, xs):
        return self.r.choice(xs)

    def num(self):
        r = self.r
        kind = r.randrange(9)
        if kind == 0:
            return f"{r.randrange(1, 99999):,}"
        if kind == 1:
            return f"{r.randrange(0, 9999)}.{r.randrange(0, 100):02d}"
        if kind == 2:
            return f"-{r.randrange(1, 500)}.{r.randrange(0, 10)}%"
        if kind == 3:
            return f"+{r.randrange(1, 99)}.{r.randrange(0, 100):02d}%"
        if kind == 4:
            return self.pick(["1100", "2001", "0.001", "110.11", "1,000,000", "00:00", "77", "3.14159", "808"])
        if kind == 5:
            return f"{r.randrange(1, 64)} GB"
        if kind == 6:
            return f"#{r.randrange(100, 99999)}"
        if kind == 7:
            return f"{r.randrange(1, 9)}.{r.randrange(0, 99)}.{r.randrange(0, 999)}"
        return str(r.randrange(0, 1000))

    def money(self):
        v = f"{self.r.randrange(1, 99999):,}.{self.r.randrange(0, 100):02d}"
        # The recognition model's characters hold no euro or pound sign.
        return self.pick(["¥", "$", "￥"]) + v

    def date(self):
        y, m, d = self.r.randrange(2019, 2028), self.r.randrange(1, 13), self.r.randrange(1, 29)
        return self.pick([f"{y}-{m:02d}-{d:02d}", f"{y}/{m}/{d}", f"{m:02d}/{d:02d}", f"{y}年{m}月{d}日",
                          f"{m}月{d}日", f"Dec {d}, {y}"])

    def time(self):
        h, m, s = self.r.randrange(0, 24), self.r.randrange(0, 60), self.r.randrange(0, 60)
        return self.pick([f"{h:02d}:{m:02d}", f"{h:02d}:{m:02d}:{s:02d}", f"{(h % 12) or 12}:{m:02d} PM",
                          f"上午{(h % 12) or 12}:{m:02d}"])

    def url(self):
        path = "/".join(self.pick(WORDS) for _ in range(self.r.randrange(1, 3)))
        return self.pick(["https://", "http://", ""]) + self.pick(DOMAINS) + "/" + path + self.pick(
            ["", "?id=" + str(self.r.randrange(10, 9999)), ".html", "#top"])

    def en(self, a=2, b=6):
        words = [self.pick(WORDS) for _ in range(self.r.randrange(a, b + 1))]
        words[0] = words[0].capitalize()
        return " ".join(words)

    def zh(self, a=2, b=5):
        return "".join(self.pick(ZH) for _ in range(self.r.randrange(a, b + 1)))

    def mixed(self):
        r = self.r.randrange(6)
        if r == 0:
            return f"{self.zh(1, 3)} {self.pick(WORDS).capitalize()} {self.num()}"
        if r == 1:
            return f"{self.en(1, 3)} {self.zh(1, 2)}"
        if r == 2:
            return f"{self.zh(1, 2)}：{self.money()}"
        if r == 3:
            return f"{self.date()} {self.time()} {self.zh(1, 2)}"
        if r == 4:
            return f"{self.zh(1, 2)} {self.url()}"
        return f"{self.en(1, 2)} {self.date()}"

    def phrase(self):
        k = self.r.randrange(8)
        return [self.en, self.zh, self.mixed, self.mixed, lambda: self.en(1, 3) + " " + self.num(),
                lambda: self.zh(1, 3) + " " + self.num(), self.url, lambda: self.en(3, 8)][k]()


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def page(body, css, pal, latin, han, fs):
    bg, panel, text, muted, accent, rule = pal
    return f"""<!doctype html><html><head><meta charset="utf-8"><style>
* {{ box-sizing: border-box; }}
body {{ margin: 0; background: {bg}; color: {text}; font-family: '{latin}', '{han}'; font-size: {fs}px;
  line-height: 1.35; }}
.panel {{ background: {panel}; }} .muted {{ color: {muted}; }} .accent {{ color: {accent}; }}
.rule {{ border-color: {rule}; }} .btn {{ display: inline-block; padding: 3px 10px; border-radius: 4px;
  background: {accent}; color: #fff; margin-right: 8px; }}
.badge {{ display: inline-block; min-width: 16px; padding: 0 5px; border-radius: 8px; background: #e5484d;
  color: #fff; font-size: {max(fs - 2, 10)}px; text-align: center; margin-left: 6px; }}
.avatar {{ display: inline-block; width: {fs + 8}px; height: {fs + 8}px; border-radius: 50%; vertical-align: middle;
  margin-right: 6px; }}
.dot {{ display: inline-block; width: 8px; height: 8px; border-radius: 50%; margin-right: 6px; background: {accent}; }}
.icon {{ display: inline-block; width: {fs}px; height: {fs}px; border: 2px solid {muted}; border-radius: 3px;
  vertical-align: middle; margin-right: 5px; }}
{css}
</style></head><body>{body}</body></html>"""


def avatar(g):
    hue = g.r.randrange(360)
    return f'<span class="avatar" style="background: hsl({hue}, 60%, 55%)"></span>'


def deco(g):
    k = g.r.randrange(5)
    return ["", avatar(g), '<span class="dot"></span>', '<span class="icon"></span>', ""][k]


def kind_dense_list(g, w, h, fs):
    pitch = g.pick([20, 22, 24, 26, 28, 30, 34])
    rows = []
    for _ in range(max(4, (h - 60) // pitch - 1)):
        badge = f'<span class="badge">{g.r.randrange(1, 120)}</span>' if g.r.random() < 0.2 else ""
        rows.append(f'<div class="row">{deco(g)}<span>{esc(g.phrase())}</span>{badge}'
                    f'<span class="right muted">{esc(g.pick([g.date(), g.time(), g.num(), g.money()]))}</span></div>')
    css = (f".row {{ height: {pitch}px; line-height: {pitch}px; padding: 0 16px; border-bottom: 1px solid; "
           f"position: relative; white-space: nowrap; }} .row .right {{ position: absolute; right: 16px; }}")
    return f'<div style="padding: 20px 0">{"".join(rows)}</div>', css.replace("1px solid;", "1px solid rgba(128,128,128,.25);")


def kind_table(g, w, h, fs):
    cols = g.r.randrange(3, 7)
    head = [g.pick(["Name", "名称", "Date", "日期", "Amount", "金额", "Status", "状态", "Owner", "负责人", "URL", "ID"])
            for _ in range(cols)]
    makers = [g.phrase, g.date, g.money, g.num, g.time, lambda: g.pick(NAMES), g.url, g.zh]
    colmake = [g.pick(makers) for _ in range(cols)]
    pad = g.pick([2, 3, 4, 6])
    nrows = max(3, (h - 80) // (fs + 2 * pad + 6) - 1)
    body = "".join("<tr>" + "".join(f"<td>{esc(m())}</td>" for m in colmake) + "</tr>" for _ in range(nrows))
    thead = "<tr>" + "".join(f"<th>{esc(x)}</th>" for x in head) + "</tr>"
    css = (f"table {{ border-collapse: collapse; margin: 20px; }} td, th {{ border: 1px solid rgba(128,128,128,.6); "
           f"padding: {pad}px 10px; white-space: nowrap; text-align: left; }} th {{ font-weight: bold; }}")
    return f"<table>{thead}{body}</table>", css


def kind_mail(g, w, h, fs):
    side = "".join(f'<div class="f">{esc(x)}<span class="badge">{g.r.randrange(1, 99)}</span></div>'
                   if g.r.random() < 0.3 else f'<div class="f">{esc(x)}</div>'
                   for x in ["Inbox", "收件箱", "Sent", "Drafts", "草稿", "Archive", "Spam", "已删除"])
    items = "".join(f'<div class="m">{avatar(g)}<b>{esc(g.pick(NAMES))}</b> <span class="muted">{esc(g.time())}</span>'
                    f'<div>{esc(g.phrase())}</div><div class="muted">{esc(g.en(3, 7))}</div></div>'
                    for _ in range(max(3, int((h - 40) // (3 * fs * 1.35 + 16)))))
    read = "".join(f"<p>{esc(g.phrase())} {esc(g.phrase())}</p>" for _ in range(8))
    css = (".side { position: absolute; left: 0; top: 0; bottom: 0; width: 180px; padding: 16px; } .f { margin: 6px 0; } "
           ".list { position: absolute; left: 180px; top: 0; width: 360px; padding: 8px; } .m { padding: 6px 8px; "
           "border-bottom: 1px solid rgba(128,128,128,.3); overflow: hidden; white-space: nowrap; } "
           ".read { position: absolute; left: 560px; top: 0; right: 0; padding: 16px 24px; }")
    return (f'<div class="side panel">{side}</div><div class="list">{items}</div>'
            f'<div class="read"><h2>{esc(g.phrase())}</h2>{read}</div>', css)


def kind_code(g, w, h, fs):
    kws = ["const", "let", "return", "if", "for", "function", "int", "auto", "while", "class"]
    lines = []
    for i in range(1, max(5, (h - 40) // int(fs * 1.5))):
        value = g.pick(["0x1F", "1100", "0.5", "null", '"' + g.pick(WORDS) + '"', "i++", "[]"])
        s = f"{g.pick(kws)} {g.pick(WORDS)}_{g.r.randrange(0, 99)} = {value};"
        lines.append(f'<div><span class="ln">{i}</span>{esc("  " * g.r.randrange(0, 4))}{esc(s)}</div>')
    css = (f"body {{ font-family: 'DejaVu Sans Mono', 'WenQuanYi Zen Hei Mono'; }} .code {{ padding: 12px; white-space: pre; "
           f"line-height: 1.5; }} .ln {{ display: inline-block; width: 40px; opacity: .55; }}")
    return f'<div class="code">{"".join(lines)}</div>', css


def kind_terminal(g, w, h, fs):
    lines = []
    for _ in range(max(5, (h - 30) // int(fs * 1.3))):
        k = g.r.randrange(5)
        if k == 0:
            s = f"user@host:~/{g.pick(WORDS)}$ {g.pick(['ls -la', 'git status', 'make -j4', 'ping 127.0.0.1', 'df -h'])}"
        elif k == 1:
            s = f"-rw-r--r-- 1 user user {g.r.randrange(10, 99999):>6} {g.pick(['Jan', 'Mar', 'Dec'])} {g.r.randrange(1, 29):>2} {g.time()} {g.pick(WORDS)}.txt"
        elif k == 2:
            s = f"[{g.time()}] INFO {g.en(2, 5)} ({g.num()} ms)"
        elif k == 3:
            s = f"64 bytes from 127.0.0.1: icmp_seq={g.r.randrange(1, 99)} ttl=64 time=0.0{g.r.randrange(10, 99)} ms"
        else:
            s = f"{g.zh(2, 4)} {g.url()}"
        lines.append(f"<div>{esc(s)}</div>")
    css = ("body { background: #101214; color: #d6d6d6; font-family: 'DejaVu Sans Mono', 'WenQuanYi Zen Hei Mono'; } "
           ".t { padding: 8px; white-space: pre; line-height: 1.3; }")
    return f'<div class="t">{"".join(lines)}</div>', css


def kind_sheet(g, w, h, fs):
    cols = min(26, max(6, w // 90))
    head = "<tr><th></th>" + "".join(f"<th>{chr(65 + c)}</th>" for c in range(cols)) + "</tr>"
    makers = [g.num, g.money, g.date, lambda: g.pick(WORDS), g.zh, lambda: f"{g.r.randrange(0, 100)}%"]
    body = ""
    for r in range(1, max(4, (h - 40) // (fs + 8))):
        body += f"<tr><th>{r}</th>" + "".join(
            f"<td>{esc(g.pick(makers)())}</td>" if g.r.random() < 0.75 else "<td></td>" for _ in range(cols)) + "</tr>"
    css = ("table { border-collapse: collapse; } td, th { border: 1px solid rgba(128,128,128,.5); padding: 1px 4px; "
           "white-space: nowrap; min-width: 60px; max-width: 160px; overflow: hidden; } th { font-weight: normal; opacity: .7; }")
    return f"<table>{head}{body}</table>", css


def kind_menu(g, w, h, fs):
    bar = "".join(f"<span>{esc(x)}</span>" for x in ["File", "Edit", "View", "文件", "编辑", "Window", "Help"])
    items = "".join(f'<div class="it">{deco(g)}{esc(g.pick([g.en(1, 3), g.zh(1, 2)]))}'
                    f'<span class="k muted">{esc(g.pick(["Ctrl+S", "Ctrl+Shift+N", "F11", "Alt+F4", "⌘C", "Ctrl+1"]))}</span></div>'
                    for _ in range(g.r.randrange(8, 18)))
    css = (".bar span { margin: 0 14px 0 0; } .bar { padding: 4px 12px; } .menu { position: absolute; top: 30px; "
           "left: 40px; width: 300px; padding: 4px 0; box-shadow: 0 2px 8px rgba(0,0,0,.3); } .it { position: relative; "
           "padding: 3px 16px; white-space: nowrap; } .it .k { position: absolute; right: 16px; }")
    back = "".join(f"<p>{esc(g.phrase())}</p>" for _ in range(6))
    return f'<div class="bar panel">{bar}</div><div style="padding: 40px 400px">{back}</div><div class="menu panel">{items}</div>', css


def kind_form(g, w, h, fs):
    fields = ""
    for _ in range(g.r.randrange(5, 11)):
        fields += (f'<div class="fld"><div class="lab">{esc(g.pick([g.en(1, 2), g.zh(1, 2)]))}</div>'
                   f'<div class="inp rule">{esc(g.pick([g.pick(NAMES), g.url(), g.date(), g.money(), g.num(), g.en(1, 4)]))}</div></div>')
    btns = f'<span class="btn">{esc(g.pick(["Save", "保存", "Submit", "提交"]))}</span><span class="btn">{esc(g.pick(["Cancel", "取消"]))}</span>'
    css = (".form { width: 520px; margin: 24px; } .fld { margin: 0 0 10px; } .lab { margin-bottom: 3px; } "
           ".inp { border: 1px solid; border-radius: 4px; padding: 4px 8px; }")
    return f'<div class="form"><h2>{esc(g.phrase())}</h2>{fields}{btns}</div>', css


def kind_notify(g, w, h, fs):
    cards = "".join(f'<div class="n panel">{avatar(g)}<b>{esc(g.pick([g.en(1, 3), g.zh(2, 3)]))}</b>'
                    f'<span class="muted" style="float:right">{esc(g.time())}</span><div>{esc(g.phrase())}</div></div>'
                    for _ in range(g.r.randrange(3, 7)))
    back = "".join(f"<p>{esc(g.phrase())}</p>" for _ in range(10))
    css = (".n { padding: 10px 12px; margin: 0 0 10px; border-radius: 8px; box-shadow: 0 1px 4px rgba(0,0,0,.25); } "
           ".stack { position: absolute; right: 20px; top: 20px; width: 360px; }")
    return f'<div style="padding: 20px; width: 50%">{back}</div><div class="stack">{cards}</div>', css


def kind_calendar(g, w, h, fs):
    days = "".join(f"<th>{d}</th>" for d in g.pick([["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"],
                                                     ["周一", "周二", "周三", "周四", "周五", "周六", "周日"]]))
    cells, n = "", 1
    for _ in range(5):
        cells += "<tr>"
        for _ in range(7):
            ev = f'<div class="ev">{esc(g.pick([g.time() + " " + g.pick(WORDS), g.zh(1, 2)]))}</div>' if g.r.random() < 0.4 else ""
            cells += f'<td><div class="d">{n}</div>{ev}</td>'
            n = n % 31 + 1
        cells += "</tr>"
    css = ("table { border-collapse: collapse; width: calc(100% - 40px); margin: 20px; table-layout: fixed; } "
           "td, th { border: 1px solid rgba(128,128,128,.4); vertical-align: top; padding: 4px; height: 80px; } "
           "th { height: auto; } .ev { margin-top: 4px; white-space: nowrap; overflow: hidden; }")
    return f"<h2 style='margin: 16px 20px 0'>{esc(g.date())}</h2><table>{days}{cells}</table>", css


def kind_dashboard(g, w, h, fs):
    tiles = ""
    for _ in range(g.r.randrange(6, 13)):
        rows = "".join(f"<div>{esc(g.pick([g.en(1, 3), g.zh(1, 2)]))}<span style='float:right'>{esc(g.pick([g.num(), g.money()]))}</span></div>"
                       for _ in range(g.r.randrange(2, 6)))
        tiles += (f'<div class="tile panel"><div class="muted">{esc(g.pick([g.en(1, 2), g.zh(1, 2)]))}</div>'
                  f'<div class="big">{esc(g.pick([g.money(), g.num()]))}</div>{rows}</div>')
    css = (f".grid {{ display: flex; flex-wrap: wrap; padding: 12px; }} .tile {{ width: 300px; margin: 8px; padding: 12px; "
           f"border-radius: 8px; }} .big {{ font-size: {g.pick([22, 28, 32])}px; margin: 4px 0; }}")
    return f'<div class="grid">{tiles}</div>', css


def kind_chat(g, w, h, fs):
    msgs = "".join(f'<div class="msg {"me" if g.r.random() < 0.4 else ""}">{avatar(g)}<span class="b panel">{esc(g.phrase())}</span></div>'
                   for _ in range(max(4, (h - 40) // (fs * 3))))
    css = (".msg { margin: 8px 16px; } .msg.me { text-align: right; } .b { display: inline-block; padding: 6px 10px; "
           "border-radius: 8px; }")
    return msgs, css


def kind_files(g, w, h, fs):
    rows = "".join(f'<tr><td><span class="icon"></span>{esc(g.pick(WORDS) + "_" + str(g.r.randrange(1, 99)) + g.pick([".pdf", ".docx", ".png", ".zip", ""]))}</td>'
                   f'<td>{esc(g.date())} {esc(g.time())}</td><td>{esc(g.pick([str(g.r.randrange(1, 999)) + " KB", str(g.r.randrange(1, 99)) + ".1 MB"]))}</td>'
                   f'<td>{esc(g.pick(["文件夹", "PDF 文档", "Image", "Archive", "文本文档"]))}</td></tr>'
                   for _ in range(max(4, (h - 60) // (fs + 10))))
    css = ("table { border-collapse: collapse; margin: 10px 20px; } td { padding: 3px 24px 3px 4px; white-space: nowrap; }")
    return f"<table>{rows}</table>", css


KINDS = [kind_dense_list, kind_table, kind_mail, kind_code, kind_terminal, kind_sheet, kind_menu, kind_form,
         kind_notify, kind_calendar, kind_dashboard, kind_chat, kind_files, kind_dense_list, kind_table]


def drawn_text(ch):
    cat = unicodedata.category(ch)
    return cat[0] in "LNPZ" or cat in ("Sm", "Sc")


def truth_rows(glyphs, zoom):
    """Visual rows of characters: each row's pieces left to right, split where the gap is wide."""
    glyphs = [g for g in glyphs if drawn_text(g[0])]
    glyphs.sort(key=lambda g: (g[2] + g[4]) / 2)
    rows = []
    for g in glyphs:
        cy = (g[2] + g[4]) / 2
        for row in rows:
            rcy = (row["top"] + row["bottom"]) / 2
            if row["top"] <= cy <= row["bottom"] and g[2] <= rcy <= g[4]:
                row["g"].append(g)
                row["top"] = min(row["top"], g[2])
                row["bottom"] = max(row["bottom"], g[4])
                break
        else:
            rows.append({"top": g[2], "bottom": g[4], "g": [g]})
    out = []
    for row in sorted(rows, key=lambda r: r["top"]):
        gs = sorted(row["g"], key=lambda g: g[1])
        pieces, cur, last = [], "", None
        for g in gs:
            fs = g[5]
            if last is not None and g[1] - last[3] > 0.9 * max(fs, last[5]):
                pieces.append(cur)
                cur = ""
            elif last is not None and g[0] != " " and not cur.endswith(" ") and g[1] - last[3] > 0.22 * fs:
                cur += " "
            cur += g[0]
            last = g
        pieces.append(cur)
        pieces = [" ".join(p.split()) for p in pieces]
        # Window controls, arrows and icons drawn as text are no text to read.
        pieces = [p for p in pieces if any(unicodedata.category(c)[0] in "LN" for c in p)]
        if not pieces:
            continue
        ink = [g for g in gs if g[0] != " "]
        height = sorted(g[4] - g[2] for g in ink)[len(ink) // 2]
        out.append({"pieces": pieces, "top": row["top"] * zoom, "bottom": row["bottom"] * zoom,
                    "height": height * zoom, "font": max(g[5] for g in ink)})
    return out


def main():
    out, renderer, src = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    rng = random.Random(SEED)
    screens = []  # name, page, width, height, zoom, script
    work = tempfile.mkdtemp(prefix="ocr-screens-")
    n = 0
    for i, page_name in enumerate(OWN_PAGES * 2):
        lang = "en-US" if (i + (i // len(OWN_PAGES))) % 2 == 0 else "zh-CN"
        theme = OWN_THEMES[i % len(OWN_THEMES)]
        zoom = SCALES[i % 3]
        w, h = rng.choice([(1280, 800), (1440, 900), (1920, 1080), (1366, 768)])
        script = f"localStorage.setItem('lang','{lang}');localStorage.setItem('theme','{theme}');"
        if theme in DARK_THEMES:
            script += "document.documentElement.style.backgroundColor='#1b1e24';"
        uri = "file://" + os.path.join(src, page_name + ".html") + "?theme=" + theme
        screens.append((f"own_{page_name}_{theme}_{lang}_{int(zoom * 100)}", uri, w, h, zoom, script))
    for i in range(96):
        kind = KINDS[i % len(KINDS)]
        g = Gen(random.Random(rng.randrange(1 << 30)))
        zoom = SCALES[(i // len(KINDS) + i) % 3]
        w, h = SIZES[(i * 5 + 3) % len(SIZES)]
        if kind is kind_dashboard and i % 2 == 0:
            w, h = 2560, 1440
        fs = g.pick([11, 12, 12, 13, 13, 14, 16, 18]) if i % 4 else g.pick([20, 24, 28])
        cw, ch = int(w / zoom), int(h / zoom)
        body, css = kind(g, cw, ch, fs)
        html = page(body, css, g.pick(PALETTES), g.pick(LATIN), g.pick(HAN), fs)
        name = f"{kind.__name__[5:]}_{i:02d}_{w}x{h}_{int(zoom * 100)}"
        path = os.path.join(work, name + ".html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(html)
        screens.append((name, path, w, h, zoom, ""))
        n += 1

    order = list(range(len(screens)))
    random.Random(SEED + 1).shuffle(order)
    held = set(order[: len(order) // 3])
    for part in ("tune", "held"):
        os.makedirs(os.path.join(out, part), exist_ok=True)
    jobs = []
    for k, (name, page_uri, w, h, zoom, script) in enumerate(screens):
        part = "held" if k in held else "tune"
        base = os.path.join(out, part, name)
        jobs.append("\t".join([page_uri, base + ".png", os.path.join(work, name + ".json"), str(w), str(h),
                               str(zoom)] + ([script] if script else [])))
    with open(os.path.join(work, "jobs"), "w") as f:
        f.write("\n".join(jobs) + "\n")
    truth_js = os.path.join(os.path.dirname(os.path.abspath(__file__)), "truth.js")
    subprocess.run([renderer, os.path.join(work, "jobs"), truth_js], check=True)
    for k, (name, _, w, h, zoom, _) in enumerate(screens):
        part = "held" if k in held else "tune"
        with open(os.path.join(work, name + ".json"), encoding="utf-8") as f:
            data = json.load(f)
        rows = truth_rows(data["glyphs"], zoom)
        base = os.path.join(out, part, name)
        with open(base + ".txt", "w", encoding="utf-8") as f:
            f.write("".join("\t".join(r["pieces"]) + "\n" for r in rows))
        with open(base + ".rows", "w", encoding="utf-8") as f:
            f.write("".join(f"{r['top']:.1f} {r['bottom']:.1f} {r['height']:.1f} {r['font']:g}\n" for r in rows))
    print(f"[ocr-screens] {len(screens)} screens: {len(screens) - len(held)} tuning, {len(held)} held out")


if __name__ == "__main__":
    main()
