#pragma once

#include <QMdiSubWindow>

// The History window's frame: an MDI child that the user cannot close (it has no close button
// and ignores close requests), so the log lives as long as the program.
class KVTLogFrame : public QMdiSubWindow {
    Q_OBJECT

  public:
    explicit KVTLogFrame(QWidget* parent = nullptr);

  protected:
    void closeEvent(QCloseEvent* event) override;
};
