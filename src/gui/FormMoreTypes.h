#pragma once

#include "content/FileFormat.h"

#include <QDialog>
#include <set>
#include <vector>

class QCheckBox;
class QPushButton;

namespace padwright::gui {

// The types a name converts to that have no box in the main window (Options > More File Types...):
// one box per such type of the format table, grouped by family. OK keeps what it shows; Cancel and
// closing keep what was there before.
class TFormMoreTypes : public QDialog {
    Q_OBJECT

public:
    explicit TFormMoreTypes(const std::set<const FileFormat*>& ticked, QWidget* parent = nullptr);

    // The types ticked.
    std::set<const FileFormat*> ticked() const;

    // One box per type without a box in the main window, in the table's order; "CheckBox" + the
    // type's name is its object name.
    std::vector<std::pair<const FileFormat*, QCheckBox*>> Boxes;
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel
};

} // namespace padwright::gui
