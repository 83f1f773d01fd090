// GameTemplate: one piece onto its spot, then the ending.
#include "games/GameTemplate.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

constexpr float kEndDelay = 3;  // from the right drop to the ending
// Piece i belongs on spot i; both measured down from the top edge.
const Vec2 kHomesFromTop[] = {{250, 420}};
const Vec2 kSpotsFromTop[] = {{760, 300}};

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameTemplate::createScene() {
    return sceneOf<GameTemplate>();
}

bool GameTemplate::init() {
    if (!initFrame("Template_EN")) return false;
    kit::listenForPlay(this);
    addGameSheet("data_item");
    initOpeningScene(nullptr, "");
    return true;
}

void GameTemplate::gameBegin() {
    makeFirstBg();
}

// --- phase 1: the piece onto its spot ----------------------------------------------------------

void GameTemplate::makeFirstBg() {
    _s.phaseLayer = Layer::create();
    addChild(_s.phaseLayer);
    auto* bg = Sprite::create(getGameDirectory() + "bg.jpg");
    bg->setPosition(design::kWidth / 2, design::kHeight / 2);
    _s.phaseLayer->addChild(bg);
    for (const Vec2& at : kSpotsFromTop) {
        auto* spot = Sprite::createWithSpriteFrameName("spot.png");
        spot->setPosition(kit::fromTop(at.x, at.y));
        spot->setName(kit::numbered("spot_%d", static_cast<int>(_s.spots.size())));
        _s.phaseLayer->addChild(spot, 1);
        _s.spots.pushBack(spot);
    }
    for (const Vec2& at : kHomesFromTop) {
        auto* piece = Sprite::createWithSpriteFrameName("piece.png");
        piece->setPosition(kit::fromTop(at.x, at.y));
        piece->setName(kit::numbered("piece_%d", static_cast<int>(_s.pieces.size())));
        piece->setTag(kFree);
        _s.phaseLayer->addChild(piece, 2);
        _s.pieces.pushBack(piece);
    }
    setPlayEnable(true);
}

void GameTemplate::playGame(PlayTouch kind) {
    Vec2 at = _s.phaseLayer->convertToNodeSpace(touchLocation());
    switch (kind) {
        case PlayTouch::kBegan:
            if (_s.drag.pick(_s.pieces, at, [](Node* p) { return p->getTag() == kFree; }) >= 0)
                playEffect(kit::kClickSound);
            break;
        case PlayTouch::kMoved:
            _s.drag.follow(at);
            break;
        case PlayTouch::kEnded:
            if (_s.drag.isHolding()) dropPiece();
            break;
        case PlayTouch::kCancelled:
            if (_s.drag.isHolding()) missPiece();
            break;
    }
}

void GameTemplate::dropPiece() {
    int i = _s.drag.held();
    Node* spot = _s.spots.at(static_cast<size_t>(i));
    if (_s.drag.piece()->getPosition().distance(spot->getPosition()) > kReach) return missPiece();
    _s.drag.release();
    Sprite* piece = _s.pieces.at(static_cast<size_t>(i));
    piece->setPosition(spot->getPosition());
    piece->setTag(kPlaced);
    kit::burst(_s.phaseLayer, spot->getPosition());
    if (++_s.placed < static_cast<int>(_s.pieces.size())) return;
    setPlayEnable(false);
    kit::celebrate(*this, _s.phaseLayer, kToolTipTag);
    // A game of several phases slides the next one in here instead:
    //   kit::slidePhases(*this, layer, next, kit::Slide(), [this] { makeSecondBg(); },
    //                    [this] { callBack(kPhaseCleared); }, [this] { setPlayEnable(true); });
    callBack(kPhaseCleared);
}

void GameTemplate::missPiece() {
    int i = _s.drag.release();
    Vec2 home = kHomesFromTop[i];
    kit::DragHold::goHome(_s.pieces.at(static_cast<size_t>(i)), kit::fromTop(home.x, home.y));
    playEffect(kit::kWrongSound);
}

// --- call-back codes (named in the header) -----------------------------------------------------

void GameTemplate::callBack(int code) {
    switch (code) {
        case kPhaseCleared:
            kit::after(this, kEndDelay, [this] { endGame(); });
            break;
    }
}

void GameTemplate::endGame() {
    kit::endWithPicture(*this);
}

}  // namespace pn
