// A one-shot sparkle effect over a rectangle: twinkling stars that fade in and out across it
// (type 1), or a burst of sparkles flying outward from its centre (type 2). Any other type is an
// empty node. Sparkles remove themselves when done; the node stays until its parent removes it.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "core/Node.h"

namespace pn {

class Sprite;

class BlingBling : public Node {
  public:
    enum Type { kTwinkle = 1, kBurst = 2 };

    // `scale` enlarges the twinkle's stars; with `playSound` the effect's sound plays `delay`
    // seconds after creation. Reseeds the process-wide 48-bit generator from the clock.
    static BlingBling* create(const Size& size, int type, float scale, float delay, bool playSound);
    bool initWithBling(const Size& size, int type, float scale, float delay, bool playSound);
    std::string getDescription() const override { return "BlingBling"; }

    // Plays an effect once, whatever the sound switch says (the volume carries the switch).
    void playSnd(const std::string& path);
    // Freezes every sparkle where it is.
    void pauseBlingAction();
    void setBlingColor(const Color3B& colour);

    // Every sparkle made, also those that have already removed themselves.
    const RefVector<Sprite>& getSparkles() const { return _sparkles; }

    static int twinkleCount(const Size& size);
    static int burstCount(const Size& size);
    // Far more than any screen needs; larger areas are clamped to this many sparkles.
    static constexpr int kMaxSparkles = 4096;

    static constexpr const char* kTwinklePicture = "minigame_assets/twinkle.png";
    static constexpr const char* kBurstPicture = "minigame_assets/blingbling.png";
    static constexpr const char* kTwinkleSound = "minigame_assets/sound/twinkle.mp3";
    static constexpr const char* kBurstSound = "minigame_assets/sound/ui_base_4.mp3";

  private:
    void makeTwinkle(float w, float h, float scale, float delay);
    void makeBurst(float w, float h, float delay);
    void playSndAfter(float delay, const char* path);

    RefVector<Sprite> _sparkles;
};

}  // namespace pn
