"""Every character's voices, in Korean under sound/character/ and in English under
sound/character_EN/: "<key>_yaho", "_cry", "_smile" and "_thanks" for each character key,
and kitoki's "_bomb". Each character speaks at its own pitch so that two voices playing
together can be told apart."""

KEYS = ["kitoki", "zubi", "tusko", "wabo", "fimma", "nerri", "jonko", "wumba", "dalidali", "dalidalie"]
# word: (Korean, English with {name}, pitch offset)
WORDS = {
    "yaho": ("야호!", "{name} says yahoo!", 10),
    "cry": ("엉엉, 아니야", "Oh no, boo hoo", -20),
    "smile": ("헤헤, 좋아요", "{name} giggles, hee hee", 5),
    "thanks": ("고마워요!", "Thank you, from {name}", 0),
}
EXTRA = {"kitoki": {"bomb": ("펑! 으악!", "Boom! Oh no!", -10)}}


def _voices():
    out = []
    for i, key in enumerate(KEYS):
        base = 45 + (i * 7) % 30
        for word, (ko, en, dp) in dict(WORDS, **EXTRA.get(key, {})).items():
            pitch = max(0, min(99, base + dp))
            out.append({"path": f"minigame_assets/sound/character/{key}_{word}.mp3", "say": ko, "voice": "ko", "pitch": pitch})
            out.append({"path": f"minigame_assets/sound/character_EN/{key}_{word}.mp3", "say": en.format(name=key),
                        "voice": "en", "pitch": pitch})
    return out


MANIFEST = {"about": __doc__.splitlines()[0], "sounds": _voices()}
