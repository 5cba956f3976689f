#pragma once

class QWidget;

namespace quillo {

class Model;

namespace ui {

// Asks for a backup folder with the desktop's own folder chooser where it offers one (a portal or
// the desktop's dialog), starting in the folder where Finder, iTunes and the shown command keep
// backups when it exists, else in the home folder; then reads and starts the folder chosen.
void chooseBackup(Model& m, QWidget* parent);

}  // namespace ui
}  // namespace quillo
