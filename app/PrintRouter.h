#pragma once

class QMdiSubWindow;
class QWidget;

// Routes File > Print and Print Setup to whatever the active child window shows: a data page
// prints its snapshot, the History window its log, a chart window its chart.
class PrintRouter {
  public:
    static bool canPrint(const QMdiSubWindow* window);
    static void print(QMdiSubWindow* window);
    static void printSetup(QWidget* parent);
};
