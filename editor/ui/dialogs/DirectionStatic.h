#pragma once

#include <QFrame>

// The picture of one direction in a framed static: Level Properties shows the selected drop zone's
// start direction in it.
class CDirectionStatic : public QFrame
{
    Q_OBJECT
  public:
    explicit CDirectionStatic(QWidget* parent = nullptr);

    // Stores the direction brought into 0 to 31; the caller repaints.
    void SetDirection(int direction);
    int GetDirection() const { return m_nDirection; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_nDirection = 0;
};
