#pragma once
#include "raster/CairoRenderer.h"
#include "base/Log.h"
