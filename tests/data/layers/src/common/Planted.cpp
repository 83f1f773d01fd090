#include "common/Planted.h"
#include "tools/Helper.h"
