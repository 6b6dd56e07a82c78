#pragma once

#include "ui/dialogs/PictureListDlg.h"

class CTredlokEditorDoc;

// Background/Properties: the background pictures, the background size in tiles, the tile size in
// pixels and "Use Selected Tile Side by Side", edited as copies of the document's values.
class CBackgroundPropertiesDlg : public CPictureListDlg
{
    Q_OBJECT
  public:
    enum : int {
        IDC_TILES_WIDE = 1003,
        IDC_TILES_WIDE_SPIN = 1004,
        IDC_TILES_HIGH = 1005,
        IDC_TILES_HIGH_SPIN = 1006,
        IDC_SIDE_BY_SIDE = 1007,
        IDC_LEVEL_SIZE = 1009,
        IDC_TILE_WIDTH = 1011,
        IDC_TILE_WIDTH_SPIN = 1013,
        IDC_SIZE_WARNING = 1014,
        IDC_TILE_HEIGHT = 1015,
        IDC_TILE_HEIGHT_SPIN = 1016,
        IDC_MIN_LEVEL_SIZE = 1051,
    };

    explicit CBackgroundPropertiesDlg(QWidget* parent = nullptr);

    // Copies the document's background values in; takes them back into the document (the OK path).
    void LoadFromDocument(CTredlokEditorDoc& doc);
    void ApplyToDocument(CTredlokEditorDoc& doc) const;

    bool OnInitDialog();
    int DoModal();

    void UpdateControls() override;
    void OnSetPictureSize();
    void CheckPictureSizes();

    int m_nLevelHeight = 0;
    int m_nLevelWidth = 0;
    int m_bSideBySide = 0;
    int m_nTilesHigh = 0;
    int m_nTilesWide = 0;
    int m_nTileHeight = 0;
    int m_nTileWidth = 0;
    bool m_bSizesDiffer = false;

  protected:
    void OnPicturesChanged() override;
    void ReadOtherControls() override;
    void ShowOtherFields() override;

  private:
    bool OnCommand(int id, int notification);
};

// The document's Background/Properties command: runs the dialog and, on OK, takes its values back,
// renumbering the tile map by picture id. True when OK was pressed.
bool OnBackgroundProperties(QWidget* parent, CTredlokEditorDoc& doc);
