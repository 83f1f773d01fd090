"""Files the activities (find-the-hidden, spot-the-difference, jigsaw, tracing sketch,
stickers) share: the "item_etc" sheet, the spoken instructions and their sounds.

The rings, piece outlines and the grid are hollow so that they lie over what they mark; the
"-2" pieces are the filled masks that cut each piece out of the picture.
"""

# The jigsaw picture is 546 x 546 in a 3 x 3 grid of 182-point cells. Piece k is centred on
# its place in the picture (the activity's fixed targets, measured from the top); its box
# reaches as far as the farther cell edge on each axis, and a knob fills the rest.
CELL = 182
TARGETS = [(128, 104), (273, 128.5), (418, 104), (104, 273), (273, 273), (442.5, 273),
           (128, 442), (273, 418), (418, 442)]


def _piece_frames():
    frames = []
    for k, (cx, cy) in enumerate(TARGETS, start=1):
        col, row = (k - 1) % 3, (k - 1) // 3
        x0, y0 = col * CELL, row * CELL
        hw = max(cx - x0, x0 + CELL - cx)
        hh = max(cy - y0, y0 + CELL - cy)
        left, top = cx - hw, cy - hh
        size = [int(round(2 * hw)), int(round(2 * hh))]
        cell = [round(x0 - left, 1), round(y0 - top, 1), round(x0 + CELL - left, 1), round(y0 + CELL - top, 1)]
        frames.append({"name": f"piece{k}.png", "size": size, "shape": "piece", "cell": cell,
                       "color": "#343a40", "hollow": 4, "label": ""})
        frames.append({"name": f"piece{k}-2.png", "size": size, "shape": "piece", "cell": cell,
                       "color": "#ffffff", "label": ""})
    return frames


INSTRUCTIONS = {
    "sketch": ("선을 따라 그려 보세요.", "Trace the picture with your finger."),
    "hidden": ("숨은 그림을 찾아 보세요.", "Find the hidden things."),
    "wrong": ("두 그림에서 다른 곳을 찾아 보세요.", "Find what is different in the two pictures."),
    "sticker": ("스티커를 제자리에 붙여 보세요.", "Put the stickers in their places."),
    "jigsaw": ("조각을 맞춰 그림을 완성해 보세요.", "Fit the pieces to finish the picture."),
}

MANIFEST = {
    "about": __doc__.strip().splitlines()[0],
    "sheets": [
        {"path": "minigame_assets/item_etc", "frames": [
            {"name": "x.png", "size": [120, 120], "shape": "cross"},
            {"name": "o.png", "size": [120, 120], "shape": "ring", "color": "#e03131", "line": 12},
            {"name": "linebg.png", "size": [546, 546], "shape": "grid", "cells": [3, 3], "line": 4, "color": "#ffffff"},
            {"name": "scroll.png", "size": [240, 560], "shape": "panel", "color": "#d0bfff"},
            *_piece_frames(),
            {"name": "wrong_a.png", "size": [1024, 120], "shape": "card", "color": "#ffe8cc", "label": ""},
            {"name": "wrong_b_1.png", "size": [600, 28], "shape": "bar", "color": "#868e96", "label": ""},
            {"name": "wrong_b_2.png", "size": [600, 28], "shape": "bar", "color": "#ff922b", "label": ""},
            {"name": "wrong_b_3.png", "size": [80, 80], "shape": "bomb", "color": "#ffd43b", "label": "3"},
            {"name": "wrong_b_4.png", "size": [80, 80], "shape": "bomb", "color": "#ff6b6b", "label": "4"},
            {"name": "wrong_b_5.png", "size": [150, 150], "shape": "burst", "color": "#ff922b", "label": "5"},
            {"name": "wrong_b_6.png", "size": [150, 150], "shape": "burst", "color": "#f03e3e", "label": "6"},
            {"name": "wrong_b_7.png", "size": [80, 100], "shape": "figure", "color_key": "kitoki", "label": "7"},
            {"name": "wrong_b_8.png", "size": [80, 100], "shape": "figure", "color_key": "kitoki", "label": "8",
             "expression": "happy"},
        ]},
    ],
    "sounds": [
        *({"path": f"minigame_assets/sound/narr/{k}.mp3", "say": ko, "voice": "ko"} for k, (ko, _en) in INSTRUCTIONS.items()),
        *({"path": f"minigame_assets/sound/narr_EN/{k}.mp3", "say": en, "voice": "en"} for k, (_ko, en) in INSTRUCTIONS.items()),
        {"path": "minigame_assets/sound/snd_paint.mp3", "noise": {"color": "white", "dur": 1.5, "lowpass": 4500}, "vol": 0.25},
        {"path": "minigame_assets/sound/snd_time.mp3", "notes": ["C6", "-", "G5", "-"] * 3, "note": 0.15, "wave": "square", "vol": 0.3},
        {"path": "minigame_assets/sound/snd_bomb.mp3", "noise": {"color": "brown", "dur": 1.2, "lowpass": 600}, "vol": 0.9},
        {"path": "minigame_assets/sound/snd_replay.mp3", "notes": ["G4", "C5", "E5", "G5"], "note": 0.18, "wave": "triangle"},
    ],
}
