#include "widgets/Planted.h"
#include "Sibling.h"
// A comment naming "games/GameZubi01_01.h" is not an include.
#include "games/GameZubi01_01.h"
