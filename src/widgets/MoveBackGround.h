// An endlessly scrolling strip made of two copies of one picture, side by side in a parallax
// node that moves by one picture width per pass and then jumps back unseen.
#pragma once

#include <string>

#include "core/Node.h"

namespace pn {

class ParallaxNode;

class MoveBackGround : public Node {
  public:
    // Moves by one picture width every `duration` seconds, leftward or rightward, forever.
    // Null when the picture cannot be loaded.
    static MoveBackGround* create(const char* path, bool leftward, float duration);
    bool initWithPath(const char* path, bool leftward, float duration);
    std::string getDescription() const override { return "MoveBackGround"; }

    // Puts the strip back at x = 0 (the end of each pass).
    void bgChange(Node* strip);

    ParallaxNode* getStrip() const { return _strip; }
    float getPictureWidth() const { return _width; }

    bool leftward = true;

  private:
    ParallaxNode* _strip = nullptr;  // the only child
    float _width = 0;
};

}  // namespace pn
