#pragma once

#include "win/Styles.h"

#include <QWidget>
#include <cstdint>
#include <functional>

class QLineEdit;
class QToolButton;

// The up-down control: two arrows that step a position within a range and, with UDS_SETBUDDYINT,
// show it in a buddy edit. UDS_ALIGNRIGHT / UDS_ALIGNLEFT place the arrows inside the buddy's
// rectangle at its right / left edge, narrowing the buddy; UDS_ARROWKEYS lets the Up and Down keys
// in the buddy step too; UDS_WRAP wraps at the ends instead of stopping; without UDS_NOTHOUSANDS
// the buddy shows thousands separators ("5,000").
class UpDown : public QWidget
{
    Q_OBJECT
  public:
    // Refuses (returns true) or allows a step about to be made from `position` by `delta`.
    using DeltaPosHandler = std::function<bool(int position, int delta)>;

    UpDown(QWidget* parent, int id, std::uint32_t style);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* Buddy() const { return m_buddy; }

    // The arrow "up" moves towards `upper`, so a range given high to low runs backwards.
    void SetRange32(int lower, int upper);

    // Clamps into the range and shows the position in the buddy; returns the previous position.
    int SetPos(int position);
    // With a buddy: takes the buddy's text as the position when it is a number within the range;
    // otherwise keeps the last position and sets *error.
    int GetPos(bool* error = nullptr);

    // One press of the up (+1) or down (-1) arrow, or of the arrow keys in the buddy.
    void Step(int delta);

    void SetDeltaPosHandler(DeltaPosHandler handler) { m_deltaPos = std::move(handler); }

  signals:
    // After a step changed the position (the old platform's scroll notification).
    void positionChanged(int position);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString FormatPosition(int position) const;
    void ShowPosition();
    void Place();

    std::uint32_t m_style;
    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    DeltaPosHandler m_deltaPos;
};

// Parses a number as the up-down control shows it: optional blanks, an optional '-', digits with
// optional ',' separators, optional blanks. False for anything else or outside int.
bool ParseUpDownNumber(const QString& text, int* value);
