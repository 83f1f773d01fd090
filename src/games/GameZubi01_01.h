// Colour ride and cart game: three rounds; in each, four friends board the vehicles of the named
// colour, then three things of the named colour go into the cart.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"

class GameZubi01_01 : public GameScene {
  public:
    static pn::Scene* createScene();
    PN_CREATE_FUNC(GameZubi01_01)
    ~GameZubi01_01() override;
    bool init() override;
    std::string getDescription() const override { return "GameZubi01_01"; }

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeFirstBg();
    void makeSecondBg();
    // 0 touch began, 1 moved, 2 ended.
    void playGame(int kind);
    void setPlayEnable(bool on) { _playEnabled = on; }
    void callBack(int code);
    void endGame();

    // Spot and item marks.
    enum Mark {
        kOtherVehicle = -1,
        kTakenVehicle = -2,
        kBackRow = 10,
        kFrontRow = 11,
        kNamedItem = 12,
        kOtherItem = -1,
        kInCart = 13,
        kSeated = 999,
        kRiding = -1,
    };
    static constexpr int kStripTag = 100;
    static constexpr int kToolTipTag = 200;
    static constexpr float kStripHeight = 158;
    static constexpr float kReach = 80;

    // For tests and the player.
    bool isPlayEnabled() const { return _playEnabled; }
    bool isRidePhase() const { return _isRidePhase; }
    int getRound() const { return _round; }
    int getPlacedCount() const { return _placedCount; }
    int getSelectedIndex() const { return _selectedIndex; }
    pn::Node* getRideLayer() const { return _rideLayer; }
    pn::Node* getCartLayer() const { return _cartLayer; }
    const pn::RefVector<pn::Node>& getSpots() const { return _spots; }
    const pn::RefVector<pn::Sprite>& getCharacters() const { return _characters; }
    const pn::RefVector<pn::Sprite>& getItems() const { return _items; }
    const pn::RefVector<pn::SkeletonAnimation>& getTargets() const { return _targets; }
    const std::vector<std::string>& getCharacterKeys() const { return _charKeys; }
    const std::vector<std::string>& getRideColours() const { return _rideColours; }
    const std::vector<std::string>& getCartColours() const { return _cartColours; }
    pn::Sprite* getCart() const { return _cart; }
    pn::Sprite* getWrongMark() const { return _wrongMark; }
    pn::SkeletonAnimation* getWabo() const { return _wabo; }
    pn::SkeletonAnimation* getFimma() const { return _fimma; }
    std::string rideColour() const;
    std::string cartColour() const;

  protected:
    GameZubi01_01() = default;

  private:
    void rideTouch(int kind);
    void cartTouch(int kind);
    void dropCharacter();
    void dropItem();
    void endRidePhase();
    void endCartPhase();
    void restartPulses();
    void returnItem(pn::Sprite* item, int spotIndex);
    void addToolTip(pn::Node* layer, const std::vector<std::string>& segments,
                    const std::vector<pn::Color4B>& colours, float delay);
    void detachCompanions();
    std::string voice(const std::string& who, const std::string& what) const;
    pn::SkeletonAnimation* makeVehicle(int kind, const std::string& colour, const pn::Vec2& at);

    pn::Vec2 _touchLocation;
    bool _playEnabled = false;
    bool _isRidePhase = true;
    int _placedCount = 0;
    int _selectedIndex = -1;
    int _round = 0;
    std::vector<std::string> _charKeys;
    std::vector<pn::Vec2> _seats;
    pn::Node* _rideLayer = nullptr;
    pn::Node* _cartLayer = nullptr;
    std::vector<std::string> _rideColours;
    std::vector<std::string> _cartColours;
    pn::RefVector<pn::Node> _spots;
    pn::RefVector<pn::Sprite> _characters;
    pn::RefVector<pn::Sprite> _items;
    pn::Sprite* _cart = nullptr;
    pn::Sprite* _wrongMark = nullptr;
    pn::SkeletonAnimation* _wabo = nullptr;
    pn::SkeletonAnimation* _fimma = nullptr;
    pn::RefVector<pn::SkeletonAnimation> _targets;
};
