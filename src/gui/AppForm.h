#pragma once

#include <QMainWindow>
#include <filesystem>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTimer;

namespace padwright {
struct ContentSettings;
}

// The main window: the name list, the folder, the text length and content, the conversions,
// and the Generate command. Component and handler names follow the form's design.
class TAppForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TAppForm(QWidget* parent = nullptr);

    // Writes one generated file for a name (folder + list line) and converts it where asked.
    // Returns the path actually written: the name, or its first free numbered form.
    std::filesystem::path DosyaKaydet(const QString& filename);

    // The window's current content settings, as DosyaKaydet reads them.
    padwright::ContentSettings currentSettings() const;

    // Folder row
    QFrame* Panel2;
    QLabel* Label8;
    QLineEdit* Edit8;
    QPushButton* Button3;
    QPushButton* BitBtn1;
    // Text Length row
    QFrame* Panel3;
    QLabel* Label5;
    QSpinBox* SpinEdit1;
    QLabel* Label3;
    QPushButton* Button1;
    QPushButton* Button7;
    QPushButton* Button8;
    QPushButton* Button9;
    QPushButton* Button10;
    // Text Content row
    QFrame* Panel4;
    QLabel* Label1;
    QRadioButton* RadioButtonChar;
    QRadioButton* RadioButtonLines;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    // Convert Filetype row
    QFrame* Panel5;
    QLabel* Label2;
    QCheckBox* CheckBoxPDF;
    QCheckBox* CheckBoxDOC;
    QCheckBox* CheckBoxDOCX;
    QCheckBox* CheckBoxXLS;
    QCheckBox* CheckBoxXLSX;
    QCheckBox* CheckBoxRTF;
    QCheckBox* CheckBoxJSON;
    QCheckBox* CheckBoxZIP;

    QPlainTextEdit* Memo1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel;
    QTimer* TimerChecker;

    // Main menu
    QAction* New1;
    QAction* Open1;
    QAction* SaveAs1;
    QAction* Exit1;
    QAction* Formula1;
    QAction* FileSize1;
    QAction* FileContents1;
    QAction* ConvertFiletype1;
    QAction* Help2;
    QAction* UpdateNotifications1;
    QAction* SendFeedback1;
    QAction* About1;

public slots:
    void BitBtn1Click();
    void Button3Click();
    void Button1Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void FileSize1Click();
    void FileContents1Click();
    void ConvertFiletype1Click();
    void RadioButtonCharClick();
    void RadioButtonLinesClick();
    void Help2Click();
    void Exit1Click();
    void About1Click();
    void New1Click();
    void Open1Click();
    void SaveAs1Click();
    void Formula1Click();
    void TimerCheckerTimer();
    void UpdateNotifications1Click();
    void SendFeedback1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void buildRows();
    void buildMenu();
    void setBusy(bool busy);
    QCheckBox* conversionBox(int index) const;

    QCheckBox* m_boxes[8] = {};
    bool m_centred = false;
    // The target folder of the run in progress: the names DosyaKaydet gets stay inside it.
    std::string m_runFolder;
};
