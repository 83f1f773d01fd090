// A one-line speech bubble pinned to the top-left corner of the screen, showing a sentence of
// coloured segments side by side. Segments in a colour other than the default dark grey are
// highlighted with a light outline and shadow.
#pragma once

#include <string>
#include <vector>

#include "core/Node.h"

namespace pn {

class Label;

class ToolTipNode : public Node {
  public:
    static ToolTipNode* create();
    bool init() override;
    std::string getDescription() const override { return "ToolTipNode"; }

    // Replaces the bubble's content with `count` segments, segment i in colours[i].
    void setStrings(const std::string* segments, const Color4B* colours, int count);
    void setStrings(const std::vector<std::string>& segments, const std::vector<Color4B>& colours);
    // One segment in the default colour.
    void setString(const std::string& text);

    // The bubble (null before the first setStrings) and the segment labels, left to right.
    Node* getBubble() const { return _bubble; }
    const std::vector<Label*>& getLabels() const { return _labels; }

    static constexpr Color4B kDefaultColor{54, 54, 54, 255};
    // Any of red, green or blue differs from the default grey (alpha is ignored).
    static bool isHighlighted(const Color4B& c);

    static constexpr float kMargin = 28;
    static constexpr float kHeight = 60;

  private:
    Node* _bubble = nullptr;      // a child; not retained separately
    std::vector<Label*> _labels;  // children of the bubble
};

}  // namespace pn
