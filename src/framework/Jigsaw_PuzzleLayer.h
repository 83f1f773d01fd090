// A nine-piece jigsaw: the picture with its grid on the right, the pieces shuffled, tilted and
// shrunk in a scrolling tray on the left. A piece dragged from the tray straightens, grows and
// snaps onto its place once the finger comes within 30 points of it; released anywhere else it
// flies back. After the ninth piece the picture and the pieces fade and the activity ends.
//
// Touch: the tray (a table view) and this layer hear the same touch. The tray scrolls when the
// touch did not start on a piece; when it did, the layer switches the tray's touch off until
// the piece is placed or back in the tray.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "nodes/Sprite.h"
#include "nodes/TableView.h"

namespace pn {

class Jigsaw_PuzzleLayer : public GameFormatLayer,
                           public TableViewDataSource,
                           public TableViewDelegate {
  public:
    // `background` lies with its lower-left corner at the origin; `picture` is the picture to
    // assemble (a picture file or a frame of a sheet); both become the layer's.
    static Jigsaw_PuzzleLayer* create(Sprite* background, Sprite* picture);
    bool initWithInfo(Sprite* background, Sprite* picture);
    // For a game that builds its jigsaw later: decodes on a worker, from now on, the picture
    // files named and the shared sheet the pieces come from, so that building the jigsaw does
    // not wait for them (those already cached are left alone).
    static void decodeAhead(const std::vector<std::string>& pictures);
    ~Jigsaw_PuzzleLayer() override;
    std::string getDescription() const override { return "Jigsaw_PuzzleLayer"; }

    void makeBg(Sprite* background, Sprite* picture);
    // 0 touch began, 1 moved, 2 ended; the point is the latest touch point.
    void playGame(int phase);
    // 0: the end fade of the picture and the pieces, then the frame's end.
    void callBackWithNo(int n);

    // A piece outline of `number` (1..9) at `target` in the picture's parent's space, showing
    // the part of `picture` that lies under it, cut along the piece's mask.
    static Sprite* cutPiece(int number, Sprite* picture, const Vec2& target);

    // Names of the pieces, for scripts: "tray_piece_<n>" in the tray, "piece_<n>" on the board
    // (hidden at its place until it is dragged).
    static std::string pieceName(int number, bool inTray);
    // Name of the tray cell at `index` from the top ("tray_cell_<index>"); its box is the
    // cell's, so its centre lies on the piece it holds. A placed piece leaves the tray, so the
    // top cell holds a piece as long as pieces remain: a script drags from "tray_cell_0" along
    // a path through every "piece_<n>", and the piece snaps at its own place whatever the
    // shuffle.
    static std::string cellName(int index);

    // --- tray ------------------------------------------------------------------------------
    Size cellSizeForTable(TableView* table) override;
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override;
    ssize_t numberOfCellsInTableView(TableView* table) override;

    // --- read by tests and games ------------------------------------------------------------
    int getSelected() const { return _selected; }
    // Place of piece `number` (1..9) in this layer's space.
    Vec2 getTarget(int number) const { return _targets[number - 1]; }
    const RefVector<Sprite>& getBoardPieces() const { return _boardPieces; }
    const RefVector<Sprite>& getTrayPieces() const { return _trayPieces; }
    TableView* getTray() const { return _tray; }
    Sprite* getPicture() const { return _picture; }
    const Size& getCellSize() const { return _cellSize; }

    static constexpr int kPieceCount = 9;
    static constexpr int kPictureTag = 999;
    // Half the side of the square around a place in which a piece snaps.
    static constexpr float kSnapReach = 30;
    // Points per second of a piece flying back to the tray.
    static constexpr float kReturnSpeed = 5000;
    static constexpr float kCellHeight = 140;

  protected:
    Jigsaw_PuzzleLayer() = default;

  private:
    void pickUp();
    void follow();
    void snap();
    // Flies the held piece back to where it was picked up and shows it in the tray again.
    void returnHeld();

    Vec2 _touchPoint;  // in this layer's space
    int _selected = -1;
    Vec2 _targets[kPieceCount];
    Vec2 _returnPoint;
    RefVector<Sprite> _boardPieces;
    RefVector<Sprite> _trayPieces;
    TableView* _tray = nullptr;
    Size _cellSize;
    Sprite* _picture = nullptr;
};

}  // namespace pn
