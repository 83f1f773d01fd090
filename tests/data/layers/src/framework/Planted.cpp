#include "framework/Planted.h"

#include "story/StoryScene.h"
#include "widgets/ToastBox.h"
