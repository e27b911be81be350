#pragma once

#include "gui/ColorControl.h"

#include <QCheckBox>

// The check box of a check item: shows a value, so a click or a key press never changes its
// state; only setChecked()/setCheckState() do. It fills its whole cell with its background and
// draws the box and caption where its content alignment puts them (bottom centre at first).
// Painted with its own text colour (black) and background colour (the button-face colour of
// the palette when the control is made); colours set before the control is shown are used when
// it is first painted; a change repaints at once.
//
// Threads: GUI thread only, like every widget.
class ColorButton : public ColorControl<QCheckBox> {
    Q_OBJECT
  public:
    explicit ColorButton(const QString& caption = QString(), QWidget* parent = nullptr);

    void setContentAlignment(Qt::Alignment alignment);
    // Where the box and caption are drawn: their natural size, cut to the control, placed by
    // the content alignment.
    QRect contentRect() const;

  protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::Alignment contentAlignment_ = Qt::AlignBottom | Qt::AlignHCenter;
};
