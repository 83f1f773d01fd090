/*
 * Runs a nine-piece jigsaw: the picture is cut into masked pieces that wait in a scrolling tray
 * and are dragged onto it. Each piece exists twice, as a tray copy in a shuffled list and as a
 * hidden board copy in fixed order, joined by the tray copy's tag. Touches pass through
 * playGame(), which picks up, follows or returns a piece; follow() snaps it once it is near its
 * target. The index in _selected is the shared state: at 0 or more a piece is held and the tray is
 * locked. The ninth snap starts the closing fades and then endGame1().
 */
#include "framework/Jigsaw_PuzzleLayer.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "core/Director.h"
#include "core/Input.h"
#include "framework/PlayKit.h"
#include "nodes/ClippingNode.h"
#include "nodes/SpriteFrame.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "base/RandomShuffle.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {

const char* const kClickSound = "minigame_assets/sound/snd_click.mp3";

// Where each piece lies in the picture, from its top-left corner (x right, y down).
const Vec2 kPlaces[Jigsaw_PuzzleLayer::kPieceCount] = {
    {128, 104},    {273, 128.5f}, {418, 104}, {104, 273}, {273, 273},
    {442.5f, 273}, {128, 442},    {273, 418}, {418, 442},
};

// Number 3 gives "piece3.png" with an empty suffix and "piece3-2.png" with "-2", the mask. Even
// the longest int fits the 32-byte buffer with these suffixes.
std::string pieceFrame(int number, const char* suffix) {
    char name[32];
    snprintf(name, sizeof name, "piece%d%s.png", number, suffix);
    return name;
}

// The same picture as `picture` shows: a frame of a sheet is its own rectangle of the sheet.
Sprite* copyOfPicture(Sprite* picture) {
    // Prefers the sprite frame, then the bare texture with its rectangle. With neither, the result
    // is an empty sprite, so cutPiece() can use it without a null check.
    Sprite* copy = nullptr;
    if (SpriteFrame* frame = picture->getSpriteFrame())
        copy = Sprite::createWithSpriteFrame(frame);
    else if (picture->getTexture())
        copy = Sprite::createWithTexture(picture->getTexture(), picture->getTextureRect());
    return copy ? copy : Sprite::create();
}

// The tray's table view, which scrolls only with a finger its layer lets it have: the layer
// refuses every finger but the first, and the finger holding a piece belongs to the piece.
class Tray : public TableView {
  public:
    static Tray* create(TableViewDataSource* source, const Size& viewSize, Node* container,
                        std::function<bool(Touch*)> accepts) {
        auto* tray = new (std::nothrow) Tray();
        if (tray && tray->initWithViewSize(viewSize, container)) {
            tray->autorelease();
            tray->_accepts = std::move(accepts);
            // The data source has to be in place first, because the two updates after it ask for
            // the cell count and sizes.
            tray->setDataSource(source);
            tray->updateCellPositions();
            tray->updateContentSize();
            return tray;
        }
        delete tray;
        return nullptr;
    }

  protected:
    bool onTouchBegan(Touch* touch) override {
        // The filter runs before the base class, so a refused finger starts no scrolling at all.
        return _accepts && _accepts(touch) && TableView::onTouchBegan(touch);
    }

  private:
    std::function<bool(Touch*)> _accepts;
};

}  // namespace

// Cell indexes count from 0 and follow the tray's current order, so the same name can hold a
// different piece after a snap.
std::string Jigsaw_PuzzleLayer::cellName(int index) {
    return "tray_cell_" + std::to_string(index);
}

// Piece numbers count from 1 and stay with the piece: number 4 is "tray_piece_4" in the tray and
// "piece_4" on the board.
std::string Jigsaw_PuzzleLayer::pieceName(int number, bool inTray) {
    return (inTray ? "tray_piece_" : "piece_") + std::to_string(number);
}

// Null when set-up fails. Otherwise the layer is autoreleased, so the caller has to add or retain
// it.
Jigsaw_PuzzleLayer* Jigsaw_PuzzleLayer::create(Sprite* background, Sprite* picture) {
    auto* layer = new (std::nothrow) Jigsaw_PuzzleLayer();
    if (layer && layer->initWithInfo(background, picture)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

void Jigsaw_PuzzleLayer::decodeAhead(const std::vector<std::string>& pictures) {
    auto* cache = TextureCache::getInstance();
    std::vector<std::string> ahead;
    // Textures already cached are left out, and with nothing left the prefetch is not started.
    for (const std::string& p : pictures)
        if (!cache->getTextureForKey(p)) ahead.push_back(p);
    if (!SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(kItemSheet) &&
        !cache->getTextureForKey(kItemSheetTexture))
        ahead.push_back(kItemSheetTexture);
    if (!ahead.empty()) cache->prefetch(ahead);
}

Jigsaw_PuzzleLayer::~Jigsaw_PuzzleLayer() {
    // The tray outlives nothing of ours, but it must not call back into a half-destroyed layer.
    if (_tray) {
        _tray->setDataSource(nullptr);
        _tray->setDelegate(nullptr);
    }
    // Balances the retain in makeBg().
    safeRelease(_picture);
}

bool Jigsaw_PuzzleLayer::initWithInfo(Sprite* background, Sprite* picture) {
    if (!GameFormatLayer::init()) return false;
    // Checked before the picture's size is read below; returning false makes create() delete the
    // layer.
    if (!background || !picture) {
        log("Jigsaw_PuzzleLayer: a background and a picture are needed");
        return false;
    }
    Clock::seedRandom();

    auto* touch = addTouchListener();
    touch->onTouchBegan = [this](Touch* t, Event*) {
        // Only the finger with ID 0 plays, so a second finger cannot move the point that the held
        // piece follows.
        if (t->getID() != 0) return false;
        _touchPoint = touchPoint(t);
        playGame(0);
        return true;  // also while play is off: nothing below hears the touch
    };
    touch->onTouchMoved = [this](Touch* t, Event*) {
        _touchPoint = touchPoint(t);
        playGame(1);
    };
    touch->onTouchEnded = [this](Touch* t, Event*) {
        _touchPoint = touchPoint(t);
        playGame(2);
    };
    // A cancelled touch must not leave a piece floating and the tray locked.
    touch->onTouchCancelled = [this](Touch* t, Event*) {
        _touchPoint = touchPoint(t);
        if (_selected >= 0) returnHeld();
    };
    _selected = -1;
    _kind = kJigsaw;
    _blingSize = picture->getContentSize();
    _blingPosition = kit::fromTop(652, 307);
    // Four games embed the jigsaw; the sheet is read once.
    if (!SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(kItemSheet)) addItemSheet();
    // Has to come after the sheet is loaded, since the pieces, masks, grid and scroll are all
    // looked up by frame name.
    makeBg(background, picture);
    return true;
}

// Builds one piece standing on `target`: its own frame, and behind it (z -1) a full copy of the
// picture clipped to the mask's shape. `number` counts from 1.
Sprite* Jigsaw_PuzzleLayer::cutPiece(int number, Sprite* picture, const Vec2& target) {
    Sprite* piece = frameSprite(pieceFrame(number, ""));
    piece->setPosition(target);
    const Size size = piece->getContentSize();
    const Vec2 centre(size.width / 2, size.height / 2);

    Sprite* mask = frameSprite(pieceFrame(number, "-2"));
    mask->setPosition(centre);
    auto* clip = ClippingNode::create(mask);
    clip->setContentSize(size);
    clip->setAnchorPoint(Vec2(0.5f, 0.5f));
    clip->setPosition(centre);
    clip->setInverted(false);
    // With a threshold of 0 the mask's fully transparent pixels cut the picture away, so the piece
    // gets the mask's outline and not its rectangle.
    clip->setAlphaThreshold(0);
    piece->addChild(clip, -1);

    // The clip node's space is the piece's own space, so the picture lies at its place as seen
    // from a piece standing on its target.
    Sprite* inside = copyOfPicture(picture);
    inside->setAnchorPoint(picture->getAnchorPoint());
    // With the picture at (652, 307), a target of (500, 300) and a 100 x 100 piece, the copy goes
    // to (202, 57). The piece's lower-left corner is at (450, 250), and the sum is (652, 307)
    // again.
    inside->setPosition(picture->getPosition() + centre - target);
    clip->addChild(inside);

    // Fades of the piece reach the picture inside it.
    piece->setCascadeOpacityEnabled(true);
    clip->setCascadeOpacityEnabled(true);
    return piece;
}

void Jigsaw_PuzzleLayer::makeBg(Sprite* background, Sprite* picture) {
    background->setAnchorPoint(Vec2(0, 0));
    background->setPosition(0, 0);
    addChild(background);

    // Anchor and position have to be final before the targets are worked out and the pieces are
    // cut, because both steps read them from the picture.
    _picture = picture;
    _picture->retain();
    picture->setAnchorPoint(Vec2(0.5f, 0.5f));
    picture->setPosition(kit::fromTop(652, 307));
    picture->setTag(kPictureTag);
    picture->setCascadeOpacityEnabled(true);  // the grid fades with it
    addChild(picture);
    const Size ps = picture->getContentSize();
    if (auto* grid = Sprite::createWithSpriteFrameName("linebg.png")) {
        grid->setPosition(ps.width / 2, ps.height / 2);
        picture->addChild(grid, 1);
    }

    // The places count y downwards while nodes count it upwards, hence the flip: in a picture 540
    // high, (128, 104) becomes (128, 436) before the transform takes it into layer space.
    const AffineTransform toLayer = picture->getNodeToParentTransform();
    for (int i = 0; i < kPieceCount; ++i)
        _targets[i] = toLayer.apply(Vec2(kPlaces[i].x, ps.height - kPlaces[i].y));

    for (int k = 1; k <= kPieceCount; ++k) {
        Sprite* board = cutPiece(k, picture, _targets[k - 1]);
        board->setName(pieceName(k, false));
        board->setVisible(false);
        addChild(board, 2);
        _boardPieces.pushBack(board);
        // The tray copy needs the true target too, since that decides which part of the picture
        // shows inside it. Its position is replaced further down.
        Sprite* tray = cutPiece(k, picture, _targets[k - 1]);
        tray->setName(pieceName(k, true));
        // The tag is the index into _boardPieces and _targets. It is the only link between the
        // copies once the shuffle has run, so the board list must keep its order.
        tray->setTag(k - 1);
        _trayPieces.pushBack(tray);
    }
    randomShuffle(_trayPieces);

    Sprite* scroll = frameSprite("scroll.png");
    scroll->setPosition(kit::fromTop(200, 307));
    addChild(scroll);
    // Set before the tray is created, because creating it already calls cellSizeForTable().
    _cellSize = Size(scroll->getContentSize().width, kCellHeight);

    // The tray's window is as high as the grid's frame; the height stays 0 if that frame is
    // missing.
    float viewHeight = 0;
    if (auto* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("linebg.png"))
        viewHeight = frame->getOriginalSize().height;
    auto* container = Layer::create();
    container->setContentSize(
        Size(_cellSize.width, kCellHeight * static_cast<float>(_trayPieces.size())));
    _tray = Tray::create(this, Size(_cellSize.width, viewHeight), container,
                         [this](Touch* t) { return t->getID() == 0 && _selected < 0; });
    _tray->setDirection(ScrollView::Direction::VERTICAL);
    _tray->setVerticalFillOrder(TableView::VerticalFillOrder::TOP_DOWN);
    _tray->setDelegate(this);
    _tray->setAnchorPoint(Vec2(0.5f, 0.5f));
    _tray->setPosition(kit::fromTop(200, 307));
    addChild(_tray);

    // Each piece gets one of two scales, tilts and sideways shifts, drawn independently. pickUp()
    // copies the scale and tilt to the board piece.
    for (Sprite* piece : _trayPieces) {
        piece->setScale(lrand48() % 2 ? 0.4f : 0.5f);
        piece->setRotation(lrand48() % 2 ? -20.0f : 20.0f);
        piece->setPosition(_cellSize.width / 2 + (lrand48() % 2 ? -20.0f : 20.0f), 70);
    }
    _tray->reloadData();  // scrolled to the top of the list
}

// --- tray ----------------------------------------------------------------------------------

Size Jigsaw_PuzzleLayer::cellSizeForTable(TableView*) {
    return _cellSize;
}

// The count shrinks as pieces are snapped, so a reload closes the gap.
ssize_t Jigsaw_PuzzleLayer::numberOfCellsInTableView(TableView*) {
    return static_cast<ssize_t>(_trayPieces.size());
}

TableViewCell* Jigsaw_PuzzleLayer::tableCellAtIndex(TableView* table, ssize_t idx) {
    // A recycled cell gives up its old piece without cleanup, since that piece still belongs to
    // _trayPieces and may be shown in another cell.
    TableViewCell* cell = table->dequeueCell();
    if (cell)
        cell->removeAllChildrenWithCleanup(false);
    else
        cell = TableViewCell::create();
    cell->setTag(static_cast<int>(idx));
    // Scripts aim at the top cell, which always holds a piece while pieces remain.
    cell->setName(cellName(static_cast<int>(idx)));
    cell->setContentSize(_cellSize);
    if (idx >= 0 && static_cast<size_t>(idx) < _trayPieces.size()) {
        Sprite* piece = _trayPieces.at(static_cast<size_t>(idx));
        // A node can have one parent only. After an erase the pieces behind it move up one index,
        // so a piece may still sit in its former cell.
        if (piece->getParent()) piece->removeFromParentAndCleanup(false);
        cell->addChild(piece);
    }
    return cell;
}

// --- drag ----------------------------------------------------------------------------------

void Jigsaw_PuzzleLayer::playGame(int phase) {
    // Phase 0 is finger down, 1 a move and 2 finger up. The release is handled ahead of the play
    // check below.
    if (phase == 2 && _selected >= 0) {
        // A held piece always goes back, even when the game switched play off meanwhile.
        returnHeld();
        return;
    }
    if (!_isPlayEnable) return;
    if (phase == 0)
        pickUp();
    else if (phase == 1 && _selected >= 0)
        follow();
}

void Jigsaw_PuzzleLayer::pickUp() {
    // One piece is held at a time. The touch point and the tray's box are both in this layer's
    // space.
    if (_selected >= 0 || !_tray->getBoundingBox().containsPoint(_touchPoint)) return;
    const Vec2 world = convertToWorldSpace(_touchPoint);
    for (size_t i = 0; i < _trayPieces.size(); ++i) {
        TableViewCell* cell = _tray->cellAtIndex(static_cast<ssize_t>(i));
        Sprite* piece = _trayPieces.at(i);
        // A piece still flying back is not in the tray yet.
        if (!cell || piece->getParent() != cell || !piece->isVisible()) continue;
        // The piece's box is in its cell's space, so the touch goes through world space to allow
        // for the tray's scrolling.
        if (!piece->getBoundingBox().containsPoint(cell->convertToNodeSpace(world))) continue;

        _returnPoint = _touchPoint;
        playEffect(kClickSound);
        // This is an index into the shuffled tray list, not a piece number; the number comes from
        // the tag.
        _selected = static_cast<int>(i);
        _tray->setTouchEnabled(false);
        piece->setVisible(false);
        Sprite* board = _boardPieces.at(static_cast<size_t>(piece->getTag()));
        // The board copy takes over the tray copy's tilt and scale, for example -20 degrees and
        // 0.4, then straightens and grows to full size in 0.1 s. Older actions are stopped first
        // so that they cannot disturb this pose.
        board->stopAllActions();
        board->setRotation(piece->getRotation());
        board->setScale(piece->getScale());
        board->setPosition(_touchPoint);
        board->setLocalZOrder(2);
        board->setVisible(true);
        board->runAction(Spawn::create(ScaleTo::create(0.1f, 1), RotateTo::create(0.1f, 0)));
        return;
    }
}

void Jigsaw_PuzzleLayer::follow() {
    Sprite* piece = _trayPieces.at(static_cast<size_t>(_selected));
    const int number = piece->getTag() + 1;
    _boardPieces.at(static_cast<size_t>(number - 1))->setPosition(_touchPoint);
    const Vec2 off = _touchPoint - getTarget(number);
    // The axes are tested separately, so the reach is a square with its edge included. The snap
    // comes during the move, without waiting for the finger to lift.
    if (std::abs(off.x) <= kSnapReach && std::abs(off.y) <= kSnapReach) snap();
}

void Jigsaw_PuzzleLayer::snap() {
    Sprite* piece = _trayPieces.at(static_cast<size_t>(_selected));
    const int number = piece->getTag() + 1;
    Sprite* board = _boardPieces.at(static_cast<size_t>(number - 1));
    board->setPosition(getTarget(number));
    // A placed piece drops to z 1, below a piece being dragged at z 2.
    board->setLocalZOrder(1);

    // The erase may free the tray copy, so `piece` must not be used after it. The index is cleared
    // before the reload because it would now point at the next piece or past the end.
    piece->removeFromParentAndCleanup(true);
    _trayPieces.erase(static_cast<size_t>(_selected));
    _selected = -1;
    _tray->reloadData();

    addBurst(getTarget(number));
    _tray->setTouchEnabled(true);
    if (_isActionCallBack && _delegate) _delegate->actionFormat(board);
    // Play stops at the ninth piece, and the closing fades wait one second.
    if (++_count == kPieceCount) {
        _isPlayEnable = false;
        runAction(Sequence::create(DelayTime::create(1),
                                   CallFunc::create([this] { callBackWithNo(0); })));
    }
}

void Jigsaw_PuzzleLayer::returnHeld() {
    // Needs a held piece; both callers check _selected first.
    Sprite* piece = _trayPieces.at(static_cast<size_t>(_selected));
    Sprite* board = _boardPieces.at(static_cast<size_t>(piece->getTag()));
    // The flight has a constant speed, so twice the distance takes twice as long. It ends where
    // the finger went down, not at the cell's centre.
    const float seconds = _returnPoint.distance(_touchPoint) / kReturnSpeed;
    // The hold ends at once, so another piece can be picked up while this one is still flying.
    _selected = -1;
    _tray->setTouchEnabled(true);
    // The tray piece shows again when the flight lands. The step runs on the board piece, which
    // stays in the layer, because the tray recycles its cells (and their actions) on reload.
    const int tag = piece->getTag();
    board->stopAllActions();
    board->runAction(Sequence::create(MoveTo::create(seconds, _returnPoint), Hide::create(),
                                      CallFunc::create([this, tag] {
                                          // Searched by tag because the index may have changed: if
                                          // the piece at index 2 is snapped during the flight, the
                                          // one at index 5 is now at 4.
                                          for (Sprite* p : _trayPieces)
                                              if (p->getTag() == tag) p->setVisible(true);
                                      })));
}

// --- end -----------------------------------------------------------------------------------

void Jigsaw_PuzzleLayer::callBackWithNo(int n) {
    if (n != 0) return;
    // Opacity cascades, so the picture inside each piece fades along with its frame.
    for (Sprite* board : _boardPieces)
        board->runAction(FadeOut::create(1));
    if (Node* picture = getChildByTag(kPictureTag)) picture->runAction(FadeOut::create(1));
    // The wait matches the one-second fades, so endGame1() comes about two seconds after the last
    // snap.
    runAction(Sequence::create(DelayTime::create(1), CallFunc::create([this] { endGame1(); })));
}

}  // namespace pn
