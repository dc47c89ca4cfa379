#pragma once

#include "FormDamage.h"
#include "StatusLabel.h"
#include "content/ContentWriter.h"

#include <QMainWindow>
#include <array>
#include <memory>
#include <set>
#include <thread>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QShortcut;
class QSpinBox;
class QStatusBar;
class QTimer;

namespace padwright {
class GenerationRun;
class RunOutputs;
struct RunSummary;
struct SavedManifest;
} // namespace padwright

namespace padwright::gui {

// The main window: the name list, the folder, the text length and content, the conversions,
// and the Generate command. Component and handler names follow the form's design.
class TAppForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TAppForm(QWidget* parent = nullptr);
    ~TAppForm() override;

    // The window's current content settings, as a run takes them when it starts.
    ContentSettings currentSettings() const;

    // True from Generate until the run has ended (it runs on a worker thread).
    bool isGenerating() const;

    // Folder row
    QFrame* Panel2;       // the folder row
    QLabel* Label8;       // "Folder:"
    QLineEdit* Edit8;     // output folder
    QPushButton* Button3; // folder picker (the folder icon)
    QPushButton* BitBtn1; // Generate
    // Text Length row
    QFrame* Panel3;        // the Text Length row
    QLabel* Label5;        // "Text Length:"
    QSpinBox* SpinEdit1;   // text length in bytes
    QLabel* Label3;        // "(bytes)"
    QPushButton* Button1;  // preset "1 KB"
    QPushButton* Button7;  // preset "1 MB"
    QPushButton* Button8;  // preset "10 MB"
    QPushButton* Button9;  // preset "100 MB"
    QPushButton* Button10; // preset "1 GB"
    // Text Content row
    QFrame* Panel4;                 // the Text Content row
    QLabel* Label1;                 // "Text Content:"
    QRadioButton* RadioButtonChar;  // content: one character repeated
    QRadioButton* RadioButtonLines; // content: one line repeated
    QLineEdit* Edit1;               // fill character (Char)
    QLineEdit* Edit2;               // fill line (Lines)
    // Convert Filetype row
    QFrame* Panel5;          // the Convert Filetype row
    QLabel* Label2;          // "Convert Filetype:"
    QCheckBox* CheckBoxPDF;  // convert .pdf names
    QCheckBox* CheckBoxDOC;  // convert .doc names
    QCheckBox* CheckBoxDOCX; // convert .docx names
    QCheckBox* CheckBoxXLS;  // convert .xls names
    QCheckBox* CheckBoxXLSX; // convert .xlsx names
    QCheckBox* CheckBoxRTF;  // convert .rtf names
    QCheckBox* CheckBoxJSON; // convert .json names
    QCheckBox* CheckBoxZIP;  // convert .zip names

    QPlainTextEdit* Memo1;    // the name list, one file name a line
    QStatusBar* StatusBar1;   // status bar
    StatusLabel* StatusPanel; // status text ("Elapsed Time: ...", progress), cut short to the window's width
    QLabel* StatusRandom;     // "Random text on: ...", shown only while random text is on
    QLabel* StatusVariants;   // "Damage: ...", "Password: ...", shown only while the files get one
    QTimer* TimerChecker;     // starts the update check, then waits for its answer

    // Main menu
    QAction* New1;                 // File > Clear: empties the name list
    QAction* Open1;                // File > Open...: loads a name list
    QAction* SaveAs1;              // File > Save As...: saves the name list
    QAction* SaveManifest1;        // File > Save Manifest...: the files of the last run with their checksums
    QAction* Exit1;                // File > Exit
    QAction* Formula1;             // Insert > Formula...: opens a formula window
    QAction* FileSize1;            // Options > Text Length: shows or hides Panel3
    QAction* FileContents1;        // Options > Text Content: shows or hides Panel4
    QAction* ConvertFiletype1;     // Options > Convert Filetype: shows or hides Panel5
    QAction* ExactFileSize1;       // Options > Exact File Size: the length is the finished file's size
    QAction* RandomText1;          // Options > Random Text...: the random text dialog
    QAction* MoreFileTypes1;       // Options > More File Types...: the types without a box to convert
    QAction* DamageAndPassword1;   // Options > Damage and Password...: the damage and password dialog
    QAction* Help2;                // Help > Online Help (F1)
    QAction* UpdateNotifications1; // Help > Update Notifications: the notice on or off
    QAction* SendFeedback1;        // Help > Send Feedback...
    QAction* About1;               // Help > About...

signals:
    // The run started by Generate has ended, and the window shows its result.
    void generationFinished();

public slots:
    void BitBtn1Click();
    // Esc during a run: the files being written are cut and removed, the finished ones stay.
    void stopGenerating();
    void Button3Click();
    void Button1Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void FileSize1Click();
    void FileContents1Click();
    void ConvertFiletype1Click();
    void RandomText1Click();
    void MoreFileTypes1Click();
    void DamageAndPassword1Click();
    void RadioButtonCharClick();
    void RadioButtonLinesClick();
    void Help2Click();
    void Exit1Click();
    void About1Click();
    void New1Click();
    void Open1Click();
    void SaveAs1Click();
    void SaveManifest1Click();
    void Formula1Click();
    void TimerCheckerTimer();
    void UpdateNotifications1Click();
    void SendFeedback1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void buildRows();
    void buildMenu();
    void setBusy(bool busy);
    void showProgress();
    void runEnded(const padwright::RunSummary& summary);
    void outputsSettled(const std::vector<padwright::SavedManifest>& saved);
    void setRandomText(const padwright::RandomTextSettings& random);
    void setVariants(const FileVariants& variants);

    class Relay;
    std::array<QCheckBox*, padwright::kWindowBoxes> m_boxes{};
    bool m_centred = false;
    QShortcut* m_stopShortcut = nullptr;
    std::unique_ptr<padwright::GenerationRun> m_run;
    std::unique_ptr<Relay> m_relay;
    std::thread m_worker;
    QString m_statusBeforeRun;
    std::unique_ptr<padwright::RunOutputs> m_lastRun; // its checksums, for Save Manifest...
    std::vector<std::unique_ptr<padwright::RunOutputs>>
        m_earlierRuns;                                  // still hashing: for a manifest asked for, or to end
    int m_savesWaiting = 0;                             // manifests asked for before their checksums were all taken
    padwright::RandomTextSettings m_random;             // off at every start
    std::set<const padwright::FileFormat*> m_moreTypes; // ticked in More File Types: none at every start
    FileVariants m_variants;                            // none at every start; the password never saved
};

} // namespace padwright::gui
