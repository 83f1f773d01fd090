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


def _piece_boxes():
    """For each piece: its box in the picture (left, top, width, height) and its cell inside
    the box."""
    out = []
    for k, (cx, cy) in enumerate(TARGETS, start=1):
        col, row = (k - 1) % 3, (k - 1) // 3
        x0, y0 = col * CELL, row * CELL
        hw = max(cx - x0, x0 + CELL - cx)
        hh = max(cy - y0, y0 + CELL - cy)
        box = (cx - hw, cy - hh, 2 * hw, 2 * hh)
        cell = [round(x0 - box[0], 1), round(y0 - box[1], 1), round(x0 + CELL - box[0], 1), round(y0 + CELL - box[1], 1)]
        out.append((box, cell))
    return out


def _piece_frames():
    # A knob that reaches into a neighbour's cell is cut out of that neighbour, so the nine
    # pieces fit together without overlapping.
    from demogen.draw import piece_knobs
    boxes = _piece_boxes()
    holes = [[] for _ in boxes]
    for (box, cell) in boxes:
        for kx0, ky0, kx1, ky1 in piece_knobs(int(round(box[2])), int(round(box[3])), cell):
            ax0, ay0, ax1, ay1 = kx0 + box[0], ky0 + box[1], kx1 + box[0], ky1 + box[1]
            for j, (other, _cell) in enumerate(boxes):
                col, row = j % 3, j // 3
                if ax0 < (col + 1) * CELL and ax1 > col * CELL and ay0 < (row + 1) * CELL and ay1 > row * CELL \
                        and (other, _cell) != (box, cell):
                    holes[j].append([round(ax0 - other[0], 1), round(ay0 - other[1], 1),
                                     round(ax1 - other[0], 1), round(ay1 - other[1], 1)])
    frames = []
    for k, ((box, cell), cut) in enumerate(zip(boxes, holes), start=1):
        size = [int(round(box[2])), int(round(box[3]))]
        frames.append({"name": f"piece{k}.png", "size": size, "shape": "piece", "cell": cell, "holes": cut,
                       "color": "#343a40", "hollow": 4, "label": ""})
        frames.append({"name": f"piece{k}-2.png", "size": size, "shape": "piece", "cell": cell, "holes": cut,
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
