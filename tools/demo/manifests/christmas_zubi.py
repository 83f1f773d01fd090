"""Christmas picture and sticker game (content keys christmasZubi and christmasZubi_EN): each
character's picture parts are skeletons placed at the screen centre whose figures sit over the
touch regions of the game's steps."""

W, H = 1024, 614
KEYS = ["nerry", "wabo", "kitoki", "fimmy"]
COLOURS = {"nerry": "#f783ac", "wabo": "#74c0fc", "kitoki": "#69db7c", "fimmy": "#ffa94d"}
PARTS = ["abcdefg", "abcdef", "abcde", "cabdefg"]
TOUCHABLE = ["bceg", "bcef", "bcde", "adfg"]
# Touch regions (x, y, w, h) by character and step, y already counted up from the bottom.
REGIONS = [
    [(140, H - 280, 235, 280), (555, H - 190, 100, 120), (80, H - 500, 200, 180), (150, 0, 500, 300)],
    [(800, H - 300, 230, 300), (590, H - 330, 220, 150), (500, 0, 500, 300), (500, 0, 260, 250)],
    [(330, H - 170, 200, 110), (80, H - 360, 280, 180), (90, H - 500, 350, 240), (520, H - 520, 130, 100)],
    [(550, H - 160, 250, 150), (775, H - 315, 190, 260), (400, H - 460, 330, 240), (810, H - 500, 190, 180)],
]
# Where the parts that are not touched stand, from the screen centre.
STILL = [(-380, 200), (380, 220), (-420, -80), (420, -60), (0, 240), (-200, 40)]
GAMES = [("minigame_assets/game_christmasZubi", "ko"), ("minigame_assets/game_christmasZubi_EN", "en")]


def _say(lang, ko, en):
    return {"say": ko if lang == "ko" else en}


def _game(game, lang):
    pictures, skeletons, sounds, frames, cards = [], [], [], [], []
    pictures += [
        {"path": f"{game}/op.jpg", "size": [1024, 614], "shape": "backdrop", "color": "#1c3d6e", "label": "op"},
        {"path": f"{game}/ed.jpg", "size": [1024, 614], "shape": "backdrop", "color": "#2b8a3e", "label": "ed"},
        {"path": f"{game}/arrow.png", "size": [60, 70], "shape": "arrow", "color": "#f03e3e", "label": ""},
    ]
    skeletons.append({"path": f"{game}/samta_op_a", "size": [220, 280], "color": "#e03131",
                      "animations": ["1", "2"]})
    for k, key in enumerate(KEYS):
        colour = COLOURS[key]
        pictures.append({"path": f"{game}/{key}_bg.jpg", "size": [1024, 614], "shape": "backdrop",
                         "color": "#dbe4ff", "label": f"{key} picture"})
        pictures.append({"path": f"{game}/{key}_sticker_bg.jpg", "size": [1024, 614], "shape": "backdrop",
                         "color": "#fff0f6", "label": f"{key} stickers"})
        still = 0
        for i, letter in enumerate(PARTS[k]):
            animations = {"1": {}, "2": {"duration": 1.0}, "3": {}}
            if k == 2 and i == 4:
                animations["4"] = {}
            entry = {"path": f"{game}/santa_{key}_{letter}", "animations": animations}
            if letter in TOUCHABLE[k]:
                x, y, w, h = REGIONS[k][TOUCHABLE[k].index(letter)]
                size = [int(w * 0.6), int(h * 0.6)]
                # The figure's box (shadow included) centred on the region.
                entry.update({"size": size, "color": colour,
                              "offset": [x + w / 2 - W / 2, y + h * 0.5 - size[1] / 2 - H / 2]})
            else:
                dx, dy = STILL[still % len(STILL)]
                still += 1
                entry.update({"kind": "prop", "size": [90, 90], "color": "#adb5bd", "offset": [dx, dy]})
            skeletons.append(entry)
        for n in range(1, 6):
            sounds.append({"path": f"{game}/zubi_{key}_{n}.mp3",
                           **_say(lang, f"{key}의 그림 {n}번이에요.", f"This is part {n} of {key}'s picture.")})
        for i in (1, 2, 3):
            frames.append({"name": f"{key}_a_{i}.png", "size": [110, 110], "shape": "star", "color": colour,
                           "label": f"{key} {i}"})
            frames.append({"name": f"{key}_b_{i}.png", "size": [110, 110], "shape": "star", "color": colour,
                           "label": f"{key} {i}"})
            frames.append({"name": f"{key}_c_{i}.png", "size": [116, 116], "shape": "star", "hollow": 5,
                           "color": "#495057", "label": f"{i}"})
        cards.append({"name": f"{key}.png", "size": [150, 200], "shape": "figure", "color": colour, "label": key})
    sounds += [
        {"path": f"{game}/narr_01.mp3", **_say(lang, "빛나는 곳을 눌러 보세요.", "Touch where the arrow points.")},
        {"path": f"{game}/narr_02.mp3", **_say(lang, "스티커를 제자리에 붙여 주세요.", "Put the stickers in their places.")},
        {"path": f"{game}/narr_op.mp3", **_say(lang, "메리 크리스마스! 친구들을 만나러 가요.", "Merry Christmas! Let's visit our friends.")},
        {"path": f"{game}/narr_ed.mp3", **_say(lang, "메리 크리스마스! 참 잘했어요.", "Merry Christmas!")},
        {"path": f"{game}/zubi_main.mp3", **_say(lang, "주비와 함께 크리스마스를!", "Christmas with Zubi!")},
        {"path": f"{game}/snd1.mp3", "tone": {"wave": "triangle", "freq": [600, 1200], "dur": 0.12}},
        {"path": f"{game}/card_0.mp3", **_say(lang, "크리스마스 카드를 얻었어요.", "You got a Christmas card.")},
        {"path": f"{game}/bgm_op.mp3", "notes": ["E5", "E5", "E5", "-", "E5", "E5", "E5", "-"], "note": 0.25},
        {"path": f"{game}/bgm_main.mp3", "notes": ["G4", "E5", "D5", "C5", "G4", "-", "G4", "E5"], "note": 0.3},
        {"path": f"{game}/bgm_ed.mp3", "notes": ["C5", "C5", "G5", "G5", "A5", "A5", "G5", "-"], "note": 0.3},
    ]
    if lang == "en":
        sounds.append({"path": f"{game}/narr_ed2.mp3", "say": "See you next Christmas!"})
    return {
        "pictures": pictures,
        "skeletons": skeletons,
        "sounds": sounds,
        "sheets": [{"path": f"{game}/data_item", "frames": frames},
                   {"path": f"{game}/data_card", "frames": cards}],
        "json": [{"path": f"{game}/strings.json", "data": {
            "opText": "메리 크리스마스!" if lang == "ko" else "Merry Christmas!",
            "edText": "참 잘했어요!" if lang == "ko" else "Well done!"}}],
        "texts": [{"path": f"{game}/strings_game.xml", "entries": {}}],
    }


def _manifest():
    out = {"about": __doc__.splitlines()[0]}
    for game, lang in GAMES:
        for section, entries in _game(game, lang).items():
            out.setdefault(section, []).extend(entries)
    return out


MANIFEST = _manifest()
