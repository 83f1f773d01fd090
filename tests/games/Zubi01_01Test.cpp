// The colour ride and cart game on the demo content: drops in both phases, tooltips, the slides
// between phases and a whole game to the ending.
#include <set>

#include "GameTest.h"
#include "framework/PlayKit.h"
#include "games/GameZubi01_01.h"
#include "nodes/Label.h"
#include "widgets/BlingBling.h"
#include "widgets/MyMenuItem.h"
#include "widgets/ToolTipNode.h"

using namespace pn;

namespace {

// Helpers that play the game by touch. Positions are read from the game's state at the moment of
// the call, so seat(0) follows a character that has been moved, while state().seats keeps its home
// place.
class Zubi01_01Test : public frame_test::GameTest<GameZubi01_01> {
  protected:
    // Hides the base method to give it a default key. The call has to be qualified with GameTest,
    // or this method would call itself without end.
    GameZubi01_01* start(const std::string& key = "Zubi01_01") { return GameTest::start(key); }

    // The seat of the character with the given index, and spot positions.
    Vec2 seat(size_t i) const { return game->state().characters.at(i)->getPosition(); }
    // The spots list serves both phases: it holds the vehicles' places during the ride and the
    // items' places on the shelf once the cart phase is built. The same index therefore means
    // something else after the fourth rider.
    Vec2 spot(size_t i) const { return game->state().spots.at(i)->getPosition(); }
    // Index of the first spot with the mark.
    size_t spotMarked(int mark) const {
        for (size_t i = 0; i < game->state().spots.size(); ++i)
            if (game->state().spots.at(i)->getTag() == mark) return i;
        // 99 stands for "not found". It lies past the 10 vehicle spots and the 12 items, so a
        // caller can test for it with ASSERT_LT.
        return 99;
    }
    // A drop into the cart changes an item's tag to kInCart, so asking again for kNamedItem gives
    // the next one still on the shelf.
    size_t itemMarked(int mark) const {
        for (size_t i = 0; i < game->state().items.size(); ++i)
            if (game->state().items.at(i)->getTag() == mark) return i;
        return 99;
    }
    // In the cart phase the cross sits at the middle of the cart. In the ride phase a wrong drop
    // moves it to the vehicle, so this value is of use only after the cart has been built.
    Vec2 cartCentre() const { return game->state().wrongMark->getPosition(); }

    // Plays the current ride phase right: each seated character onto a free target.
    void fillVehicles() {
        // Needs play enabled, all four characters in their seats and the first four spots free,
        // because character i goes to spot i and those spots hold the targets. A drop is settled
        // on release, so no wait is needed between the drags.
        for (size_t i = 0; i < 4; ++i)
            drag(seat(i), spot(i));
    }
    void fillCart() {
        // A failed ASSERT in here leaves this helper and not the calling test, which goes on with
        // its own checks.
        for (int n = 0; n < 3; ++n) {
            size_t i = itemMarked(GameZubi01_01::kNamedItem);
            ASSERT_LT(i, 99u);
            drag(game->state().items.at(i)->getPosition(), cartCentre());
        }
    }
};

// Checks the state before the first touch. Colour, kinds and characters can differ from game to
// game, so the expected values are taken from the game's state wherever they depend on the draw.
TEST_F(Zubi01_01Test, RidePhaseIsBuiltAndWaitsForItsStrip) {
    GameZubi01_01* g = start();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getItemSlotCount(), 0);
    EXPECT_FALSE(Util::getInstance()->isEnglish);
    ASSERT_EQ(g->state().targets.size(), 4u);
    ASSERT_EQ(g->state().spots.size(), 10u);
    std::string c = g->rideColour();
    // The first four spots belong to the targets. Their tag is the kind of vehicle, 0 to 2, and
    // the skeleton's file name must end in the named colour, for instance "_red.json" when the
    // colour is red.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GE(g->state().spots.at(i)->getTag(), 0);
        EXPECT_LE(g->state().spots.at(i)->getTag(), 2);
        auto* vehicle = dynamic_cast<SkeletonAnimation*>(g->state().targets.at(i));
        ASSERT_NE(vehicle, nullptr);
        EXPECT_NE(vehicle->getSkeletonFile().find("_" + c + ".json"), std::string::npos);
        EXPECT_EQ(g->state().targets.at(i)->getPosition(), spot(i));
    }
    // The other six spots carry -1 in place of a kind, which sets them apart from the targets.
    for (size_t i = 4; i < 10; ++i)
        EXPECT_EQ(g->state().spots.at(i)->getTag(), -1);
    // Comparing sets leaves the seating order open. A character seated twice in place of another
    // would still fail, since one of the four names would be absent.
    std::set<std::string> keys(g->state().characterKeys.begin(), g->state().characterKeys.end());
    EXPECT_EQ(keys, (std::set<std::string>{"kitoki", "zubi", "tusko", "nerri"}));
    EXPECT_EQ(seat(0), Vec2(210, 79));
    EXPECT_EQ(seat(3), Vec2(840, 79));

    EXPECT_FALSE(g->isPlayEnabled());
    drag(seat(0), spot(0));  // too early: ignored
    EXPECT_EQ(g->state().placed, 0);
    advanceTo(1.05);
    EXPECT_TRUE(g->isPlayEnabled());
    // A pick clicks, so a count of zero shows that the early touch above did not even lift the
    // character.
    EXPECT_EQ(effects("minigame_assets/sound/snd_click.mp3"), 0u);
    EXPECT_EQ(effects("minigame_assets/game_Zubi01_01/narr_bus_" + c + ".mp3"), 1u);
}

// One game goes through the outcomes in order, and the steps build on each other: character 0
// takes spot 0, which later serves as the taken vehicle, and character 1 fails three times before
// boarding spot 1.
TEST_F(Zubi01_01Test, RideDropsRightWrongTakenAndOutOfReach) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    Node* ride = g->state().rideLayer;
    const std::string key0 = g->state().characterKeys[0];
    // Read before the drop, because boarding overwrites the tag with kTakenVehicle and the kind is
    // needed below to pick the rider's offset.
    int kind = g->state().spots.at(0)->getTag();

    // Right: onto a free target vehicle.
    drag(seat(0), spot(0));
    EXPECT_EQ(effects("minigame_assets/sound/snd_click.mp3"), 1u);
    EXPECT_EQ(effects("minigame_assets/sound/character/" + key0 + "_yaho.mp3"), 1u);
    Sprite* first = g->state().characters.at(0);
    // The seated sprite is hidden and retagged but stays in the list, so the indices of the other
    // characters do not shift. What is seen on the vehicle is a separate child node.
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(first->getTag(), GameZubi01_01::kRiding);
    EXPECT_EQ(g->state().spots.at(0)->getTag(), GameZubi01_01::kTakenVehicle);
    EXPECT_EQ(g->state().placed, 1);
    EXPECT_EQ(g->state().drag.held(), -1);
    Node* vehicle = g->state().targets.at(0);
    ASSERT_EQ(vehicle->getChildrenCount(), 1u);
    Node* rider = vehicle->getChildren().at(0);
    // One offset for each kind of vehicle, indexed by its tag: a kind of 1 puts the rider at (13,
    // -2) in the vehicle's own coordinates.
    const Vec2 offsets[3] = {Vec2(22, -9), Vec2(13, -2), Vec2(-17, -7)};
    EXPECT_EQ(rider->getPosition(), offsets[kind]);
    EXPECT_EQ(rider->getAnchorPoint(), Vec2(0.5f, 0));
    auto* burst = harness->findType<BlingBling>(ride);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->getLocalZOrder(), 199);
    EXPECT_EQ(burst->getPosition(), spot(0));
    wait(0.3);
    EXPECT_GT(vehicle->getPositionY(), spot(0).y);  // hopping
    wait(1.0);
    // The hop has to end exactly on the spot. Drops are aimed at the spot, so a vehicle left
    // higher would no longer match it.
    EXPECT_EQ(vehicle->getPosition(), spot(0));
    EXPECT_EQ(static_cast<Sprite*>(rider)->getOpacity(), 255);
    EXPECT_NE(static_cast<Sprite*>(rider)->getSpriteFrameName().find("b_" + key0),
              std::string::npos);

    // Wrong: onto a vehicle of another colour.
    size_t other = spotMarked(GameZubi01_01::kOtherVehicle);
    // The character returns to its seat at once, with scale and order reset, while the cross stays
    // up for about a second. Hence the home position is checked before the wait and the hidden
    // cross after it.
    drag(seat(1), spot(other));
    EXPECT_EQ(effects("minigame_assets/sound/game_base_6.mp3"), 1u);
    EXPECT_TRUE(g->state().wrongMark->isVisible());
    EXPECT_EQ(g->state().wrongMark->getPosition(), spot(other));
    Sprite* second = g->state().characters.at(1);
    EXPECT_EQ(second->getPosition(), Vec2(418, 79));
    EXPECT_FLOAT_EQ(second->getScale(), 1.0f);
    EXPECT_EQ(second->getLocalZOrder(), 0);
    EXPECT_EQ(g->state().placed, 1);
    wait(1.1);
    EXPECT_FALSE(g->state().wrongMark->isVisible());

    // A taken vehicle: nothing, not even a sound; the character goes home.
    AudioMonitor::clearHistory();
    drag(seat(1), spot(0));
    // The history was emptied just before the drag, so the earlier clicks and the wrong sound are
    // not counted here.
    EXPECT_EQ(AudioMonitor::calls("playEffect").size(), 1u);  // the pick's click only
    EXPECT_EQ(second->getPosition(), Vec2(418, 79));

    // Exactly 80 points away counts; a hair beyond does not.
    drag(seat(1), spot(1) + Vec2(80.01f, 0));
    EXPECT_EQ(g->state().placed, 1);
    EXPECT_EQ(second->getPosition(), Vec2(418, 79));
    drag(seat(1), spot(1) + Vec2(0, 80));
    EXPECT_EQ(g->state().placed, 2);

    // Pulses run again for the seated ones only.
    for (auto* who : g->state().characters)
        EXPECT_EQ(who->getNumberOfRunningActions(), who->getTag() == 999 ? 1u : 0u);
}

TEST_F(Zubi01_01Test, RidePicksOnlyOnTheStripWithTheFirstFinger) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    // A touch at the strip's top edge picks nothing, even over a character.
    Sprite* who = g->state().characters.at(2);
    // Raised from 79 to 170 so that the sprite lies under a touch at y = 158. The refusal then
    // comes from the edge of the strip and not from a miss.
    who->setPosition(631, 170);
    harness->down(631, 158);
    EXPECT_EQ(g->state().drag.held(), -1);
    harness->up(631, 158);
    who->setPosition(631, 79);

    harness->down(210, 79);
    // held() gives the index of the character under the finger, here 0, and -1 when nothing is
    // held.
    EXPECT_EQ(g->state().drag.held(), 0);
    // A second finger elsewhere does nothing.
    harness->touchDown(1, 418, 79);
    // The second finger went down on character 1. Neither that character nor the held index may
    // change, and the first finger must still be able to drag afterwards.
    harness->touchMove(1, 500, 300);
    harness->touchUp(1, 500, 300);
    EXPECT_EQ(g->state().characters.at(1)->getPosition(), Vec2(418, 79));
    EXPECT_EQ(g->state().drag.held(), 0);
    harness->move(300, 300);
    EXPECT_EQ(g->state().characters.at(0)->getPosition(), Vec2(300, 300));
    harness->up(300, 300);
}

TEST_F(Zubi01_01Test, AFreeTargetNearTheFingerGrows) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    harness->down(210, 79);
    // 30 points beside target 2 is within the reach of 80. The hint is worked out on each move, so
    // moving away shrinks the vehicle again before any release.
    harness->move(spot(2).x + 30, spot(2).y);
    EXPECT_FLOAT_EQ(g->state().targets.at(2)->getScale(), 1.2f);
    EXPECT_FLOAT_EQ(g->state().targets.at(1)->getScale(), 1.0f);
    harness->move(512, 30);
    EXPECT_FLOAT_EQ(g->state().targets.at(2)->getScale(), 1.0f);
    harness->up(512, 30);
}

TEST_F(Zubi01_01Test, FourthRiderSlidesTheCartPhaseIn) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    fillVehicles();
    // The times below count from the fourth drop: the cart phase is built by 1.1 s, the success
    // sound has played by 2.1 s, and the slide runs from about 5 s to 6 s.
    double t = harness->time();
    EXPECT_FALSE(g->isPlayEnabled());
    EXPECT_EQ(g->state().placed, 4);
    Node* ride = g->state().rideLayer;
    Node* cart = g->state().cartLayer;
    // The closing burst is told from the bursts of single drops by its order, 10 against 199.
    EXPECT_NE(harness->find(
                  [](Node* n) { return n->getLocalZOrder() == 10 && dynamic_cast<BlingBling*>(n); },
                  ride),
              nullptr);
    EXPECT_EQ(effects("minigame_assets/sound/game_base_7.mp3"), 0u);
    advanceTo(t + 1.1);
    EXPECT_FALSE(g->state().ridePhase);  // built off screen
    EXPECT_EQ(g->state().items.size(), 12u);
    EXPECT_FLOAT_EQ(cart->getPositionX(), 1024);
    advanceTo(t + 2.1);
    EXPECT_EQ(effects("minigame_assets/sound/game_base_7.mp3"), 1u);
    advanceTo(t + 4.95);
    EXPECT_FLOAT_EQ(cart->getPositionX(), 1024);
    EXPECT_FLOAT_EQ(ride->getPositionX(), 0);
    advanceTo(t + 5.5);
    // Half a second into a slide of one second over 1024 points, the cart layer is near 1024 - 512
    // = 512 and the ride layer near -512. The tolerance of 10 allows for where the frame falls.
    EXPECT_NEAR(cart->getPositionX(), 512, 10);
    EXPECT_NEAR(ride->getPositionX(), -512, 10);
    EXPECT_FALSE(g->isPlayEnabled());
    advanceTo(t + 6.05);
    EXPECT_FLOAT_EQ(cart->getPositionX(), 0);
    EXPECT_TRUE(g->isPlayEnabled());
    EXPECT_FLOAT_EQ(ride->getPositionX(), 1024);  // cleared and parked
    // The emptied layer is parked at 1024, the side from which a phase slides in, and is used
    // again for the next round's ride.
    EXPECT_EQ(ride->getChildrenCount(), 0u);
    EXPECT_EQ(effects("minigame_assets/game_Zubi01_01/narr_cart_" + g->cartColour() + ".mp3"), 1u);
}

TEST_F(Zubi01_01Test, CartDropsRightWrongAndOutside) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    fillVehicles();
    // Passes the slide's end at about 6 s. Drags made earlier would be ignored because play is
    // still disabled.
    wait(6.1);
    ASSERT_TRUE(g->isPlayEnabled());
    Sprite* cart = g->state().cart;
    EXPECT_EQ(cart->getAnchorPoint(), Vec2(0.5f, 0));
    // The height is given from the top of a screen 614 high, so 481 down becomes y = 133.
    EXPECT_EQ(cartCentre(), Vec2(250, 614 - 481));
    int named = 0;
    for (auto* item : g->state().items)
        named += item->getTag() == GameZubi01_01::kNamedItem;
    EXPECT_EQ(named, 3);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(g->state().items.at(i)->getScale(),
                        g->state().spots.at(i)->getTag() == GameZubi01_01::kBackRow ? 0.9f : 1.0f);

    // Outside the cart: back to its spot.
    size_t wrong = itemMarked(GameZubi01_01::kOtherItem);
    Sprite* w = g->state().items.at(wrong);
    drag(w->getPosition(), Vec2(600, 100));
    // A miss is not a mistake: the item goes back without the wrong sound, in contrast to the next
    // drop.
    EXPECT_EQ(w->getPosition(), spot(wrong));
    EXPECT_EQ(effects("minigame_assets/sound/game_base_6.mp3"), 0u);

    // Wrong colour in the cart: the cross, the cries, back to the shelf.
    drag(w->getPosition(), cartCentre());
    EXPECT_EQ(effects("minigame_assets/sound/game_base_6.mp3"), 1u);
    EXPECT_EQ(effects("minigame_assets/sound/character/wabo_cry.mp3"), 1u);
    EXPECT_EQ(effects("minigame_assets/sound/character/fimma_cry.mp3"), 1u);
    EXPECT_TRUE(g->state().wrongMark->isVisible());
    EXPECT_EQ(w->getPosition(), spot(wrong));
    EXPECT_EQ(w->getLocalZOrder(), 0);
    // The reactions run on their own tracks, 1 for fimma and 2 for wabo. Animation "3" answers a
    // wrong item and "2" a right one.
    EXPECT_EQ(g->state().fimma->currentAnimations().at(1), "3");
    EXPECT_EQ(g->state().wabo->currentAnimations().at(2), "3");

    // Right colour: into the cart, cheers.
    size_t right = itemMarked(GameZubi01_01::kNamedItem);
    Sprite* r = g->state().items.at(right);
    drag(r->getPosition(), cartCentre());
    EXPECT_EQ(r->getTag(), GameZubi01_01::kInCart);
    EXPECT_FALSE(r->isVisible());
    EXPECT_EQ(g->state().placed, 1);
    ASSERT_EQ(cart->getChildrenCount(), 1u);
    Node* fallen = cart->getChildren().at(0);
    // A negative order draws the child behind its parent, so the item seems to sink into the cart.
    EXPECT_EQ(fallen->getLocalZOrder(), -1);
    EXPECT_EQ(effects("minigame_assets/sound/character/wabo_yaho.mp3"), 1u);
    EXPECT_EQ(effects("minigame_assets/sound/character/fimma_yaho.mp3"), 1u);
    EXPECT_EQ(g->state().fimma->currentAnimations().at(1), "2");
    EXPECT_EQ(g->state().wabo->currentAnimations().at(2), "2");
    // Track 0 holds wabo's loop. It is empty while the cheer plays and is filled again further
    // down.
    EXPECT_EQ(g->state().wabo->currentAnimations().count(0), 0u);
    // Taken right after the drop, in the cart's coordinates, so the fall of 50 points can be
    // measured from it.
    float startY = fallen->getPositionY();
    wait(1.1);
    EXPECT_NEAR(fallen->getPositionY(), startY - 50, 0.5f);
    EXPECT_FLOAT_EQ(cart->getScaleY(), 1.0f);
    // The fimma one-shot's end brings the wabo figure back to its loop.
    wait(0.5);
    EXPECT_EQ(g->state().wabo->currentAnimations().at(0), "1");
    EXPECT_EQ(g->state().fimma->currentAnimations().at(0), "1");

    // An item in the cart cannot be picked again.
    harness->down(spot(right).x, spot(right).y);
    EXPECT_EQ(g->state().drag.held(), -1);
    harness->up(spot(right).x, spot(right).y);
}

TEST_F(Zubi01_01Test, AnItemReleasedWhereTheGrownCartShowedItWouldBeTakenGoesIn) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    fillVehicles();
    wait(6.1);
    ASSERT_TRUE(g->isPlayEnabled());
    Sprite* cart = g->state().cart;
    size_t right = itemMarked(GameZubi01_01::kNamedItem);
    Sprite* r = g->state().items.at(right);
    // Measured before the touch, while the cart still has scale 1.0, because the edge point is
    // derived from this box.
    Rect plain = cart->getBoundingBox();
    // Just past the right edge of the cart at scale 1.0, inside it at 1.01.
    Vec2 edge(plain.getMaxX() + 0.5f, plain.getMidY());
    harness->down(r->getPositionX(), r->getPositionY());
    // Going over the middle first makes the cart grow. At 1.01 each side gains 0.005 of the width,
    // so a point 0.5 beyond the plain edge lies inside if the cart is wider than 100 points.
    harness->move(cartCentre().x, cartCentre().y);
    EXPECT_FLOAT_EQ(cart->getScaleX(), 1.01f);
    harness->move(edge.x, edge.y);
    // Makes sure the cart still shows itself as ready to take the item at the edge point; without
    // that the release would prove nothing.
    ASSERT_FLOAT_EQ(cart->getScaleX(), 1.01f);
    harness->up(edge.x, edge.y);
    // The release has to be judged against the grown box. If the scale were reset first, the item
    // would miss by half a point and go home.
    EXPECT_EQ(r->getTag(), GameZubi01_01::kInCart);
    EXPECT_EQ(g->state().placed, 1);
    EXPECT_FLOAT_EQ(cart->getScaleX(), 1.0f);
}

TEST_F(Zubi01_01Test, EnglishTooltipsAndVoices) {
    GameZubi01_01* g = start("Zubi01_01_EN");
    EXPECT_TRUE(g->isEnglish());
    EXPECT_TRUE(Util::getInstance()->isEnglish);
    auto* tip = dynamic_cast<ToolTipNode*>(g->state().rideLayer->getChildByTag(200));
    ASSERT_NE(tip, nullptr);
    std::string c = g->rideColour();
    // English splits the sentence around the colour word into three labels, which lets the word
    // have its own colour. The Korean tooltip starts with the colour and needs two.
    ASSERT_EQ(tip->getLabels().size(), 3u);
    EXPECT_EQ(tip->getLabels()[0]->getString(), g->text("tooltip1"));
    EXPECT_EQ(tip->getLabels()[1]->getString(), c);
    EXPECT_EQ(tip->getLabels()[2]->getString(), " car");
    EXPECT_EQ(tip->getLabels()[0]->getTextColor(), Color4B(54, 54, 54, 255));
    EXPECT_EQ(tip->getLabels()[0]->getOpacity(), 0);  // fades in after the strip
    advanceTo(1.1);
    EXPECT_EQ(tip->getLabels()[0]->getOpacity(), 255);

    const std::string key0 = g->state().characterKeys[0];
    fillVehicles();
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/" + key0 + "_yaho.mp3"), 1u);
    wait(6.1);
    auto* cartTip = dynamic_cast<ToolTipNode*>(g->state().cartLayer->getChildByTag(200));
    ASSERT_NE(cartTip, nullptr);
    ASSERT_EQ(cartTip->getLabels().size(), 3u);
    EXPECT_EQ(cartTip->getLabels()[0]->getString(), "Put ");
    EXPECT_EQ(cartTip->getLabels()[1]->getString(), g->cartColour());
    EXPECT_EQ(cartTip->getLabels()[2]->getString(), g->text("tooltip2"));
    fillCart();
    // Each of the three named items makes wabo cheer once, with the voice from the English folder.
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/wabo_yaho.mp3"), 3u);
}

TEST_F(Zubi01_01Test, KoreanTooltipsNameTheColourFromTheTextTable) {
    // The colour is drawn by the game, so one run checks just the row that was drawn. All six rows
    // are needed for the test to hold whatever comes up.
    const struct {
        const char* colour;
        Color4B ride;
    } colours[] = {{"black", {0, 0, 0, 255}},       {"blue", {0, 84, 255, 255}},
                   {"green", {47, 157, 39, 255}},   {"red", {255, 0, 0, 255}},
                   {"white", {255, 255, 255, 255}}, {"yellow", {255, 255, 0, 255}}};
    GameZubi01_01* g = start();
    auto* tip = dynamic_cast<ToolTipNode*>(g->state().rideLayer->getChildByTag(200));
    ASSERT_NE(tip, nullptr);
    ASSERT_EQ(tip->getLabels().size(), 2u);
    std::string c = g->rideColour();
    EXPECT_EQ(tip->getLabels()[0]->getString(), g->text(c));
    // Without this, a colour absent from the text table could pass the comparison above as two
    // empty strings.
    EXPECT_FALSE(g->text(c).empty());
    EXPECT_EQ(tip->getLabels()[1]->getString(), g->text("tooltip1"));
    for (const auto& e : colours) {
        if (c == e.colour) {
            EXPECT_EQ(tip->getLabels()[0]->getTextColor(), e.ride);
        }
    }
}

TEST_F(Zubi01_01Test, AWholeGameUsesNewColoursEachRoundAndEndsInTheEnding) {
    GameZubi01_01* g = start();
    // Sets drop repeats, so a size of 3 after three rounds proves that no colour came twice.
    std::set<std::string> rideColours, cartColours;
    advanceTo(1.1);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(g->isPlayEnabled()) << round;
        ASSERT_TRUE(g->state().ridePhase) << round;
        rideColours.insert(g->rideColour());
        fillVehicles();
        ASSERT_EQ(g->state().placed, 4) << round;
        wait(6.1);
        ASSERT_FALSE(g->state().ridePhase);
        ASSERT_TRUE(g->isPlayEnabled()) << round;
        cartColours.insert(g->cartColour());
        fillCart();
        // The round is counted as soon as the third item is in the cart, before the layers move.
        EXPECT_EQ(g->state().round, round + 1);
        if (round < 2) {
            // The next ride phase is built at once off screen, slides in and enables itself.
            wait(6.5);
            EXPECT_FLOAT_EQ(g->state().rideLayer->getPositionX(), 0);
            EXPECT_FLOAT_EQ(g->state().cartLayer->getPositionX(), 1024);
            // The ride layer is already in place but touches are still refused. They are accepted
            // within the next 0.6 s, which the assertion at the top of the loop checks.
            EXPECT_FALSE(g->isPlayEnabled());
            wait(0.6);
        }
    }
    EXPECT_EQ(rideColours.size(), 3u);
    EXPECT_EQ(cartColours.size(), 3u);
    // The ending does not follow the last item at once; it is up after the 5.1 s below.
    EXPECT_FALSE(g->isEnding());
    wait(5.1);
    ASSERT_TRUE(g->isEnding());
    Node* ending = g->getChildByTag(GameScene::kEndingLayerTag);
    ASSERT_NE(ending, nullptr);
    auto* picture = dynamic_cast<Sprite*>(ending->getChildren().at(0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getPosition(), Vec2(512, 307));
    wait(3.1);
    harness->tap(512, 307);
    wait(1.2);
    EXPECT_TRUE(harness->director()->hasEnded());
    // Checked last, after the phases of all three rounds and the ending have asked for their
    // assets.
    EXPECT_TRUE(AssetAudit::missing().empty());
}

TEST_F(Zubi01_01Test, TouchesWhilePausedAreIgnored) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    // The back key both pauses and resumes. The same drag is tried in each state, so the pause
    // alone explains the different result.
    harness->keyBack();
    ASSERT_TRUE(g->isPaused());
    drag(seat(0), spot(0));
    EXPECT_EQ(g->state().placed, 0);
    harness->keyBack();
    drag(seat(0), spot(0));
    EXPECT_EQ(g->state().placed, 1);
}

}  // namespace

namespace {

TEST_F(Zubi01_01Test, ARideDragCutByTheBackKeySendsTheFriendHome) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    Sprite* who = g->state().characters.at(0);
    // Uses the stored seat, since the character's own position changes as soon as it is dragged.
    down(g->state().seats[0]);
    move(Vec2(300, 300));
    ASSERT_EQ(g->state().drag.held(), 0);
    keyBack();
    ASSERT_TRUE(g->isPaused());
    // Pausing ends the drag as if nothing had been hit: place, scale and order are restored and
    // the hold is released, all before the game resumes.
    EXPECT_EQ(who->getPosition(), g->state().seats[0]);
    EXPECT_FLOAT_EQ(who->getScale(), 1.0f);
    EXPECT_EQ(who->getLocalZOrder(), 0);
    EXPECT_FALSE(g->state().drag.isHolding());
    keyBack();
    up(Vec2(300, 300));  // the cancelled touch: nothing left to end
    EXPECT_EQ(who->getPosition(), g->state().seats[0]);

    // The next touch picks as usual and the friend boards.
    drag(g->state().seats[0], spot(0));
    EXPECT_EQ(g->state().placed, 1);
    EXPECT_EQ(who->getTag(), GameZubi01_01::kRiding);
}

TEST_F(Zubi01_01Test, ACartDragCutByTheOptionButtonPutsTheItemBack) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    fillVehicles();
    wait(6.1);
    ASSERT_TRUE(g->isPlayEnabled());
    size_t i = itemMarked(GameZubi01_01::kNamedItem);
    Sprite* item = g->state().items.at(i);
    down(item->getPosition());
    move(cartCentre());
    ASSERT_FLOAT_EQ(g->state().cart->getScale(), 1.01f);
    // A second finger presses the option button while the first still holds the item.
    Vec2 option(design::kWidth - 40, design::kHeight - 40);
    harness->touchDown(1, option.x, option.y);
    harness->touchUp(1, option.x, option.y);
    ASSERT_TRUE(g->isPaused());
    EXPECT_EQ(item->getPosition(), spot(i));
    EXPECT_EQ(item->getLocalZOrder(), 0);
    // The cart grew under the held item. No drop will follow to shrink it, so the cancelled drag
    // has to do it.
    EXPECT_FLOAT_EQ(g->state().cart->getScale(), 1.0f);
    // The item keeps its mark, which is what lets it be picked and accepted after the pause.
    EXPECT_EQ(item->getTag(), GameZubi01_01::kNamedItem);
    EXPECT_FALSE(g->state().drag.isHolding());

    auto items = harness->findAllType<MyMenuItem>(g->getPauseLayer());
    ASSERT_EQ(items.size(), 3u);
    // A menu item's position is relative to its parent, so it is converted to screen coordinates
    // before the tap. The third item closes the pause.
    Vec2 cancel = items[2]->getParent()->convertToWorldSpace(items[2]->getPosition());
    tap(cancel);
    ASSERT_FALSE(g->isPaused());
    drag(item->getPosition(), cartCentre());
    EXPECT_EQ(item->getTag(), GameZubi01_01::kInCart);
    EXPECT_EQ(g->state().placed, 1);
}

TEST_F(Zubi01_01Test, ARiderIsNeverPickedFromTheStrip) {
    GameZubi01_01* g = start();
    advanceTo(1.1);
    // With a height of 614 the lower row is at y = 240. A drop at 165 is then 75 points away,
    // inside the reach of 80, whereas a vehicle higher up would be out of reach.
    const float lowerRow = design::kHeight - 374;
    size_t target = 0;
    while (target < 4 && spot(target).y != lowerRow)
        ++target;
    if (target == 4) {
        // The shuffle put every target on the upper row: bring the first one down its column
        // (the spot already there comes later in the scan, so the drop finds this one).
        target = 0;
        Vec2 low(spot(0).x, lowerRow);
        // Spot and vehicle are moved together: the drop is measured against the spot, and the
        // rider boards the target with the same index.
        g->state().spots.at(0)->setPosition(low);
        g->state().targets.at(0)->setPosition(low);
    }
    Vec2 drop(spot(target).x, 165);  // within reach, the rider's box reaching onto the strip
    drag(g->state().seats[0], drop);
    ASSERT_EQ(g->state().placed, 1);
    Sprite* rider = g->state().characters.at(0);
    // The hidden rider stays where it was dropped, and its box covers a point on the strip, whose
    // edge is at 158. A pick that looked at boxes alone would find it.
    ASSERT_TRUE(rider->getBoundingBox().containsPoint(Vec2(drop.x, 150)));

    AudioMonitor::clearHistory();
    down(Vec2(drop.x, 150));
    EXPECT_FALSE(g->state().drag.isHolding());
    // The history was cleared after boarding, so any click counted here would come from picking
    // the rider.
    EXPECT_EQ(effects(kit::kClickSound), 0u);
    move(Vec2(500, 400));
    up(Vec2(500, 400));
    EXPECT_EQ(rider->getPosition(), drop);
    EXPECT_EQ(g->state().placed, 1);
}

TEST_F(Zubi01_01Test, AMissingVehicleLeavesAStandInAndTheTargetsStayInSpotOrder) {
    // Buses and cars of every colour do not load; trucks do.
    useKey("Zubi01_01");
    // The broken files must be in place before start(), because the vehicles are loaded while the
    // ride phase is being built.
    for (const char* kind : {"bus", "car"})
        for (const char* c : {"black", "blue", "green", "red", "white", "yellow"})
            writeGameFile(std::string(kind) + "_" + c + ".json", "not a skeleton");
    GameZubi01_01* g = start();
    ASSERT_EQ(g->state().targets.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Node* vehicle = g->state().targets.at(i);
        EXPECT_EQ(vehicle->getPosition(), spot(i));
        EXPECT_TRUE(vehicle->isVisible());
        EXPECT_EQ(vehicle->getParent(), g->state().rideLayer);
        bool loaded = dynamic_cast<SkeletonAnimation*>(vehicle) != nullptr;
        EXPECT_EQ(loaded, g->state().spots.at(i)->getTag() == GameZubi01_01::kTruck);
    }
    advanceTo(1.1);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Targets are found by the index of the spot. Had a failed vehicle been left out or added
        // at the end, later indices would shift and the rider would board another vehicle.
        drag(g->state().seats[i], spot(i));
        // The rider boards the vehicle on the spot it was dropped on.
        EXPECT_EQ(g->state().targets.at(i)->getChildrenCount(), 1u);
    }
    EXPECT_EQ(g->state().placed, 4);
}

}  // namespace
