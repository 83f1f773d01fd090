#!/usr/bin/env bash
# Adds a game named NAME (content keys NAME and NAME_EN) from the template GameTemplate: its
# source pair, its line in the scene factories and in the content-key table, its demo manifest,
# its two play scripts and its test, each a working stub to grow into the game.
#   scripts/new-game.sh [--dry-run] NAME
# --dry-run lists what it would write and change, and writes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

dry=0
if [ "${1:-}" = "--dry-run" ]; then
  dry=1
  shift
fi
if [ $# -ne 1 ] || [[ "$1" == -* ]]; then
  sed -n '2,6s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
name=$1
lower=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')

refuse() {
  echo "new-game: $*" >&2
  exit 1
}
# The name becomes a C++ class suffix, a file name and a content key.
[[ "$name" =~ ^[A-Za-z][A-Za-z0-9_]*$ ]] || refuse "'$name' is not a valid identifier"
[[ "$name" == *_EN ]] && refuse "'$name' ends in _EN, the English key's own suffix"
[ "$name" = Template ] && refuse "'$name' is the template itself"

header=src/games/Game$name.h
source=src/games/Game$name.cpp
manifest=tools/demo/manifests/$lower.json
play=scripts/play/$name.txt
play_en=scripts/play/${name}_EN.txt
test=tests/games/${name}Test.cpp
factories=src/shell/SceneFactories.cpp
router=src/content/ContentKeys.cpp
for f in "$header" "$source" "$manifest" "$play" "$play_en" "$test"; do
  [ -e "$f" ] && refuse "$f exists already"
done
[ -e "tools/demo/manifests/$lower.py" ] && refuse "tools/demo/manifests/$lower.py exists already"
grep -rqs -e "game_$name\"" -e "game_${name}_EN\"" tools/demo/manifests &&
  refuse "a demo manifest writes game_$name already"
grep -q "\"Game$name\"" "$factories" && refuse "$factories names Game$name already"
# Every class of src/ and engine/ shares namespace pn: the framework's GameScene or
# GameFormatLayer would be declared twice.
grep -rqsE "^[[:space:]]*(class|struct) Game$name\b" src engine &&
  refuse "a class Game$name exists already in namespace pn"
grep -q "\"$name\"" "$router" && refuse "$router names the key $name already"
# A key the table builds by a loop or with a prefix (Zubi01_01, Kitoki03_03, BobuQuiz_01 ...).
if [ -x build/debug/apps/player/playnest-player ]; then
  build/debug/apps/player/playnest-player --list-keys 2>/dev/null | awk '{print $1}' |
    grep -qx -e "$name" -e "${name}_EN" && refuse "the content key $name exists already"
fi

if [ $dry -eq 1 ]; then
  for f in "$header" "$source" "$manifest" "$play" "$play_en" "$test"; do
    echo "would write $f"
  done
  echo "would add Game$name to $factories"
  echo "would add the keys $name and ${name}_EN to $router"
  exit 0
fi

subst() { sed -e "s/GameTemplate/Game$name/g" -e "s/TemplateTest/${name}Test/g" \
  -e "s/\"Template\(_EN\)\{0,1\}\"/\"$name\1\"/g" -e "s/game_Template/game_$name/g" "$@"; }
# The header's lines on being the template stay behind.
subst src/games/GameTemplate.h | sed -e '/^\/\/ The starting point of a new game/,+1d' >"$header"
subst src/games/GameTemplate.cpp >"$source"
subst tests/games/TemplateTest.cpp | sed -e "s|^// The game template:|// Game$name:|" >"$test"
sed -e "s/game_Template/game_$name/g" -e "s/The game template/Game$name/" \
  -e "s/game directories Template and Template_EN/content keys $name and ${name}_EN/" \
  tools/demo/manifests/template.json >"$manifest"

for key in "$name" "${name}_EN"; do
  cat >"scripts/play/$key.txt" <<SCRIPT
# Plays $key from launch to the engine's end, for any --seed: piece_0 onto spot_0.
# seeds: 1
wait-until node @name:piece_0&visible 20
wait 1
snapshot ${key}_play.png
drag @name:piece_0 @name:spot_0 0.5
wait 0.5
snapshot ${key}_placed.png
# the ending 3 s after the drop: the home button answers after 3 s more, then a 1 s fade
wait 5
snapshot ${key}_ending.png
wait 3.2
tap 512 307
wait 1.5
SCRIPT
done

# The include after the last game's, the factory line at the end of the table.
python3 - "$factories" "$router" "$name" <<'PY'
import re, sys
factories, router, name = sys.argv[1:]
text = open(factories).read()
includes = list(re.finditer(r'^#include "games/[^"]+"\n', text, re.M))
at = includes[-1].end()
text = text[:at] + f'#include "games/Game{name}.h"\n' + text[at:]
end = text.index("\n    };\n    auto it = factories.find")
line = f'\n        {{"Game{name}", [](const std::string&) {{ return Game{name}::createScene(); }}}},'
open(factories, "w").write(text[:end] + line + text[end:])
text = open(router).read()
at = text.index("        std::vector<std::string> quiz;\n")
line = f'        e.push_back({{withEnglish({{"{name}"}}), "Game{name}"}});\n'
open(router, "w").write(text[:at] + line + text[at:])
PY
if command -v clang-format >/dev/null; then
  clang-format -i "$header" "$source" "$test" "$factories" "$router"
fi

echo "new-game: added Game$name (keys $name and ${name}_EN):"
printf '  %s\n' "$header" "$source" "$manifest" "$play" "$play_en" "$test" "$factories" "$router"
echo "new-game: now build and test it (scripts/build.sh debug; ctest --preset debug -R $name)," \
  "then write its play digests with scripts/refresh-digests.sh and read git diff scripts/play/digests"
