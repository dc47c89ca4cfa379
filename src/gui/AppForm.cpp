#include "AppForm.h"

#include "AboutBox.h"
#include "AppIdentity.h"
#include "Dialogs.h"
#include "Error.h"
#include "FeedbackForm.h"
#include "FormFormula.h"
#include "FormMoreTypes.h"
#include "FormRandomText.h"
#include "Messages.h"
#include "NameListEdit.h"
#include "NewVer.h"
#include "Paths.h"
#include "formats/FormatTable.h"
#include "i18n/Language.h"
#include "online/Check.h"
#include "platform/Platform.h"
#include "run/FilesInFlight.h"
#include "run/GenerationRun.h"
#include "run/RunOutputs.h"
#include "run/Variants.h"
#include "text/Utf8.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

// Resources of a static library are registered by hand, outside any namespace.
static void InitIconResources() {
    // The macro declares a function of the global namespace, so it would not link from inside
    // padwright::gui. Without this call the linker may drop the icons, and the ":/icons/" paths
    // would find nothing.
    Q_INIT_RESOURCE(icons);
}

namespace padwright::gui {
namespace {

// The few captions of this window that a language file translates (its messages' titles).
QString Translated(const char* text) {
    return TranslateText(QString::fromUtf8(text));
}

QFrame* MakeRow(QWidget* parent, const char* name, int height, bool bevel) {
    auto* row = new QFrame(parent);
    row->setObjectName(QString::fromLatin1(name));
    row->setFixedHeight(height);
    if (bevel)
        row->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    // Giving the row to the layout's constructor installs it there, so callers get it back through
    // layout() and may cast it to QHBoxLayout.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    return row;
}

// A line edit holds 32767 characters unless told otherwise; the folder and the line have no limit.
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// statement.
template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// The order matters: the icon resources come before the first icon, the font before the rows that
// derive their fonts and widths from it, and the menu before resize, which adds the menu bar's
// height to the 487 pixels of the rest. FormCreate comes last, when the controls it fills exist.
TAppForm::TAppForm(QWidget* parent) : QMainWindow(parent) {
    InitIconResources();
    setObjectName(QStringLiteral("AppForm"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/padwright.svg")));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    buildRows();
    buildMenu();
    resize(547, 487 + menuBar()->sizeHint().height());

    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(gui::UpdateTimers.checker);
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);
    // The first tick comes one interval after the start and not during construction, so the update
    // check does not hold up the window.
    TimerChecker->start();

    gui::Guarded(this, [this] { FormCreate(); });
}

void TAppForm::FormCreate() {
    AppIdentity& id = Identity();
    // The version is loaded before the title is read from the same identity object, and the data
    // folder is chosen before the language file is selected.
    id.loadVersion(QCoreApplication::applicationFilePath().toStdString());
    setWindowTitle(QString::fromStdString(id.AppTitle));
    id.chooseDataFolder(QCoreApplication::applicationDirPath().toStdString());
    // LastFolder is the shared memory of the folder last chosen: Button3Click opens its dialog
    // there and updates it. Text typed into Edit8 does not change it.
    id.LastFolder = platform::DesktopFolder();
    Edit8->setText(QString::fromStdString(id.LastFolder));
    SelectLanguageFile(); // last: the language for the rest of the run
}

void TAppForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_centred && screen()) {
        m_centred = true; // centred on the screen when it first appears
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TAppForm::buildRows() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Folder row
    Panel2 = MakeRow(central, "Panel2", 30, false);
    Label8 = Named(new QLabel(QStringLiteral("Folder:"), Panel2), "Label8");
    Edit8 = Named(new QLineEdit(Panel2), "Edit8");
    Edit8->setMaxLength(kNoLengthLimit);
    QFont big = font();
    big.setPointSize(12);
    Edit8->setFont(big);
    Button3 = Named(new QPushButton(Panel2), "Button3");
    Button3->setIcon(QIcon(QStringLiteral(":/icons/folder32.svg")));
    Button3->setIconSize(QSize(20, 20));
    Button3->setToolTip(QStringLiteral("Select folder"));
    BitBtn1 = Named(new QPushButton(QStringLiteral("Generate"), Panel2), "BitBtn1");
    QFont bold = font();
    bold.setPointSize(10);
    bold.setBold(true);
    BitBtn1->setFont(bold);
    BitBtn1->setMinimumWidth(110);
    BitBtn1->setDefault(true);
    for (QWidget* w : {static_cast<QWidget*>(Label8), static_cast<QWidget*>(Edit8), static_cast<QWidget*>(Button3),
                       static_cast<QWidget*>(BitBtn1)})
        Panel2->layout()->addWidget(w);
    static_cast<QHBoxLayout*>(Panel2->layout())->setStretchFactor(Edit8, 1);

    // Text Length row
    Panel3 = MakeRow(central, "Panel3", 61, true);
    Label5 = Named(new QLabel(QStringLiteral("Text Length:"), Panel3), "Label5");
    SpinEdit1 = Named(new QSpinBox(Panel3), "SpinEdit1");
    SpinEdit1->setRange(0, 2147483647);
    SpinEdit1->setValue(0);
    SpinEdit1->setMinimumWidth(SpinEdit1->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 30);
    Label3 = Named(new QLabel(QStringLiteral("(bytes)"), Panel3), "Label3");
    Button1 = Named(new QPushButton(QStringLiteral("1 KB"), Panel3), "Button1");
    Button7 = Named(new QPushButton(QStringLiteral("1 MB"), Panel3), "Button7");
    Button8 = Named(new QPushButton(QStringLiteral("10 MB"), Panel3), "Button8");
    Button9 = Named(new QPushButton(QStringLiteral("100 MB"), Panel3), "Button9");
    Button10 = Named(new QPushButton(QStringLiteral("1 GB"), Panel3), "Button10");
    auto* lengthRow = static_cast<QHBoxLayout*>(Panel3->layout());
    lengthRow->addWidget(Label5);
    lengthRow->addWidget(SpinEdit1);
    lengthRow->addWidget(Label3);
    lengthRow->addSpacing(4);
    for (QPushButton* b : {Button1, Button7, Button8, Button9, Button10}) {
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 18);
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        lengthRow->addWidget(b);
    }
    lengthRow->addStretch(1);

    // Text Content row
    Panel4 = MakeRow(central, "Panel4", 53, true);
    Label1 = Named(new QLabel(QStringLiteral("Text Content:"), Panel4), "Label1");
    RadioButtonChar = Named(new QRadioButton(QStringLiteral("Char"), Panel4), "RadioButtonChar");
    RadioButtonChar->setChecked(true);
    Edit1 = Named(new QLineEdit(QStringLiteral("A"), Panel4), "Edit1");
    Edit1->setMaxLength(1);
    Edit1->setFixedWidth(32);
    RadioButtonLines = Named(new QRadioButton(QStringLiteral("Lines"), Panel4), "RadioButtonLines");
    Edit2 = Named(new QLineEdit(QStringLiteral("Hello World!"), Panel4), "Edit2");
    Edit2->setMaxLength(kNoLengthLimit);
    Edit2->setEnabled(false);
    auto* contentRow = static_cast<QHBoxLayout*>(Panel4->layout());
    contentRow->addWidget(Label1);
    contentRow->addWidget(RadioButtonChar);
    contentRow->addWidget(Edit1);
    contentRow->addSpacing(12);
    contentRow->addWidget(RadioButtonLines);
    contentRow->addWidget(Edit2, 1);

    // Convert Filetype row
    Panel5 = MakeRow(central, "Panel5", 33, true);
    Label2 = Named(new QLabel(QStringLiteral("Convert Filetype:"), Panel5), "Label2");
    Panel5->layout()->addWidget(Label2);
    for (const FileFormat* format : FileFormats()) {
        if (format->box < 0)
            continue;
        const QString label = QString::fromLatin1(format->name.data(), qsizetype(format->name.size()));
        auto* box = new QCheckBox(label, Panel5);
        box->setObjectName("CheckBox" + label);
        box->setChecked(true);
        Panel5->layout()->addWidget(box);
        m_boxes[std::size_t(format->box)] = box;
    }
    static_cast<QHBoxLayout*>(Panel5->layout())->addStretch(1);
    const auto boxOf = [this](std::string_view name) { return m_boxes[std::size_t(FormatOfBox(name)->box)]; };
    CheckBoxPDF = boxOf("PDF");
    CheckBoxDOC = boxOf("DOC");
    CheckBoxDOCX = boxOf("DOCX");
    CheckBoxXLS = boxOf("XLS");
    CheckBoxXLSX = boxOf("XLSX");
    CheckBoxRTF = boxOf("RTF");
    CheckBoxJSON = boxOf("JSON");
    CheckBoxZIP = boxOf("ZIP");

    Memo1 = Named(new QPlainTextEdit(central), "Memo1");
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(QStringLiteral("Test1.txt\nTest2.txt\nTest3.txt\nTest4.txt\nTest5.txt"));
    Memo1->setTabChangesFocus(true); // as in every other control; a tab is no part of a name

    for (QWidget* w : {static_cast<QWidget*>(Panel2), static_cast<QWidget*>(Panel3), static_cast<QWidget*>(Panel4),
                       static_cast<QWidget*>(Panel5)})
        column->addWidget(w);
    column->addWidget(Memo1, 1);
    setCentralWidget(central);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusPanel = Named(new StatusLabel(StatusBar1), "StatusPanel");
    StatusBar1->addWidget(StatusPanel, 1);
    StatusRandom = Named(new QLabel(StatusBar1), "StatusRandom");
    StatusBar1->addPermanentWidget(StatusRandom);
    StatusRandom->hide();
    StatusVariants = Named(new QLabel(StatusBar1), "StatusVariants");
    StatusBar1->addPermanentWidget(StatusVariants);
    StatusVariants->hide();
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);

    connect(BitBtn1, &QPushButton::clicked, this, &TAppForm::BitBtn1Click);
    connect(Button3, &QPushButton::clicked, this, &TAppForm::Button3Click);
    connect(Button1, &QPushButton::clicked, this, &TAppForm::Button1Click);
    connect(Button7, &QPushButton::clicked, this, &TAppForm::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TAppForm::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TAppForm::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TAppForm::Button10Click);
    // toggled, not clicked: keyboard selection switches the edits too.
    connect(RadioButtonChar, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButtonCharClick();
    });
    connect(RadioButtonLines, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButtonLinesClick();
    });
}

void TAppForm::buildMenu() {
    auto item = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    New1 = item(file, "New1", QStringLiteral("Clear"));
    file->addSeparator()->setObjectName(QStringLiteral("N2"));
    Open1 = item(file, "Open1", QStringLiteral("Open..."));
    SaveAs1 = item(file, "SaveAs1", QStringLiteral("Save As..."));
    SaveManifest1 = item(file, "SaveManifest1", QStringLiteral("Save Manifest..."));
    SaveManifest1->setEnabled(false); // until a run has written a file
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    Exit1 = item(file, "Exit1", QStringLiteral("Exit"));
    Exit1->setIcon(QIcon(QStringLiteral(":/icons/exit.svg")));

    QMenu* insert = menuBar()->addMenu(QStringLiteral("Insert"));
    Formula1 = item(insert, "Formula1", QStringLiteral("Formula..."));

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    FileSize1 = item(options, "FileSize1", QStringLiteral("Text Length"));
    FileContents1 = item(options, "FileContents1", QStringLiteral("Text Content"));
    ConvertFiletype1 = item(options, "ConvertFiletype1", QStringLiteral("Convert Filetype"));
    for (QAction* a : {FileSize1, FileContents1, ConvertFiletype1}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    // The length is the finished file's size; off at every start.
    options->addSeparator()->setObjectName(QStringLiteral("N4"));
    ExactFileSize1 = item(options, "ExactFileSize1", QStringLiteral("Exact File Size"));
    ExactFileSize1->setCheckable(true);
    RandomText1 = item(options, "RandomText1", QStringLiteral("Random Text..."));
    // The types without a box: none converts until ticked, at every start.
    MoreFileTypes1 = item(options, "MoreFileTypes1", QStringLiteral("More File Types..."));
    DamageAndPassword1 = item(options, "DamageAndPassword1", QStringLiteral("Damage and Password..."));

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    Help2 = item(help, "Help2", QStringLiteral("Online Help"));
    Help2->setIcon(QIcon(QStringLiteral(":/icons/help.svg")));
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    help->addSeparator()->setObjectName(QStringLiteral("N3"));
    UpdateNotifications1 = item(help, "UpdateNotifications1", QStringLiteral("Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    UpdateNotifications1->setEnabled(false);
    SendFeedback1 = item(help, "SendFeedback1", QStringLiteral("Send &Feedback..."));
    SendFeedback1->setIcon(QIcon(QStringLiteral(":/icons/feedback.svg")));
    About1 = item(help, "About1", QStringLiteral("&About..."));
    About1->setIcon(QIcon(QStringLiteral(":/icons/about.svg")));

    connect(Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);

    // Esc stops a run; only while one goes.
    m_stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_stopShortcut->setEnabled(false);
    connect(m_stopShortcut, &QShortcut::activated, this, &TAppForm::stopGenerating);
    connect(New1, &QAction::triggered, this, &TAppForm::New1Click);
    connect(Open1, &QAction::triggered, this, &TAppForm::Open1Click);
    connect(SaveAs1, &QAction::triggered, this, &TAppForm::SaveAs1Click);
    connect(SaveManifest1, &QAction::triggered, this, &TAppForm::SaveManifest1Click);
    connect(Formula1, &QAction::triggered, this, &TAppForm::Formula1Click);
    connect(FileSize1, &QAction::triggered, this, &TAppForm::FileSize1Click);
    connect(FileContents1, &QAction::triggered, this, &TAppForm::FileContents1Click);
    connect(ConvertFiletype1, &QAction::triggered, this, &TAppForm::ConvertFiletype1Click);
    connect(RandomText1, &QAction::triggered, this, &TAppForm::RandomText1Click);
    connect(MoreFileTypes1, &QAction::triggered, this, &TAppForm::MoreFileTypes1Click);
    connect(DamageAndPassword1, &QAction::triggered, this, &TAppForm::DamageAndPassword1Click);
    connect(Help2, &QAction::triggered, this, &TAppForm::Help2Click);
    connect(UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
    connect(SendFeedback1, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
    connect(About1, &QAction::triggered, this, &TAppForm::About1Click);
}

ContentSettings TAppForm::currentSettings() const {
    ContentSettings s;
    // The number, not its text: the locale may show it in its own digits.
    s.size = SpinEdit1->value();
    s.mode = RadioButtonChar->isChecked() ? ContentMode::Char : ContentMode::Lines;
    s.character = Edit1->text().toStdString();
    s.line = Edit2->text().toStdString();
    for (const FileFormat* format : FileFormats())
        s.convert.set(*format,
                      format->box >= 0 ? m_boxes[std::size_t(format->box)]->isChecked() : m_moreTypes.contains(format));
    s.exactSize = ExactFileSize1->isChecked();
    s.random = m_random;
    // Random lines have the Line box's length in characters in Lines mode (an empty box gives 80),
    // else 80.
    if (s.random.enabled && s.mode == ContentMode::Lines)
        s.random.lineLength = Utf8CodePoints(s.line);
    s.damage = m_variants.damage;
    s.as = m_variants.as;
    s.encryption = m_variants.encryption;
    return s;
}

// Passes the run's news from its worker threads to the window, and hands each finished file to the
// run's outputs. Progress is coalesced: however often the writers report, the window gets one
// update per turn of its event loop.
class TAppForm::Relay : public RunObserver {
public:
    Relay(TAppForm* form, RunOutputs& outputs) : m_form(form), m_outputs(outputs) {}

    void runStarted(std::size_t count, std::uint64_t bytes) override {
        std::lock_guard lock(m_mutex);
        m_inFlight.runStarted(count, bytes);
    }
    void fileStarted(std::size_t number, std::size_t count, const std::filesystem::path& path,
                     std::uint64_t size) override {
        std::lock_guard lock(m_mutex);
        m_inFlight.started(number, count, path, size);
        scheduleLocked();
    }
    void progress(std::size_t number, std::uint64_t done, std::uint64_t total) override {
        std::lock_guard lock(m_mutex);
        if (m_inFlight.progress(number, done, total))
            scheduleLocked();
    }
    void converting(std::size_t number) override {
        std::lock_guard lock(m_mutex);
        m_inFlight.converting(number);
        scheduleLocked();
    }
    void fileWritten(std::size_t number) override {
        std::lock_guard lock(m_mutex);
        m_inFlight.written(number);
        scheduleLocked();
    }
    void fileFinished(const FileReport& file) override {
        {
            std::lock_guard lock(m_mutex);
            m_inFlight.finished(file.number);
        }
        m_outputs.add(file);
    }
    void fileSetAside(std::size_t number) override {
        std::lock_guard lock(m_mutex);
        m_inFlight.setAside(number);
        scheduleLocked();
    }

    // The file in flight or the batch with the files in flight, or nothing when none is.
    QString takeText() {
        std::lock_guard lock(m_mutex);
        m_scheduled = false;
        return QString::fromStdString(m_inFlight.textWithNames());
    }

private:
    // The caller must hold m_mutex. While one call is posted and not yet served, further reports
    // add no second one: a hundred reports in one turn of the event loop give a single
    // showProgress.
    void scheduleLocked() {
        if (m_scheduled)
            return;
        m_scheduled = true;
        // The lambda holds the form, not this relay, because the call may be served after runEnded
        // has destroyed the relay; showProgress tests m_relay for that.
        QMetaObject::invokeMethod(
            m_form, [form = m_form] { form->showProgress(); }, Qt::QueuedConnection);
    }

    TAppForm* m_form;
    RunOutputs& m_outputs;
    std::mutex m_mutex;
    FilesInFlight m_inFlight;
    bool m_scheduled = false;
};

TAppForm::~TAppForm() {
    // A run still going is stopped: its cut file is removed before the window goes.
    if (m_worker.joinable()) {
        m_run->stop();
        m_worker.join();
    }
    // The checksums nobody will ask for again are not taken; the hashing threads end here, while
    // the window can still receive their news.
    m_lastRun.reset();
    m_earlierRuns.clear();
    if (m_savesWaiting > 0)
        QApplication::restoreOverrideCursor();
}

// True from the start of the thread until runEnded joins it, and so also in the short time when
// the worker has finished but its queued call has not been served.
bool TAppForm::isGenerating() const {
    return m_worker.joinable();
}

void TAppForm::setBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        BitBtn1->setEnabled(false);
        BitBtn1->setText(QStringLiteral("GENERATING..."));
    } else {
        QApplication::restoreOverrideCursor();
        BitBtn1->setText(QStringLiteral("GENERATE"));
        BitBtn1->setEnabled(true);
    }
    // What the run reads is fixed when it starts: the list, the folder and the content stay as they are.
    Memo1->setReadOnly(busy);
    Edit8->setReadOnly(busy);
    for (QWidget* w : {static_cast<QWidget*>(Button3), static_cast<QWidget*>(Panel3), static_cast<QWidget*>(Panel4),
                       static_cast<QWidget*>(Panel5)})
        w->setEnabled(!busy);
    for (QAction* a : {New1, Open1, Formula1, RandomText1, MoreFileTypes1, DamageAndPassword1})
        a->setEnabled(!busy);
    SaveManifest1->setEnabled(!busy && m_lastRun && m_lastRun->wroteFiles());
    m_stopShortcut->setEnabled(busy);
}

void TAppForm::BitBtn1Click() {
    gui::Guarded(this, [this] {
        if (isGenerating())
            return;
        RunSettings settings;
        settings.folder = Edit8->text().toStdString();
        for (int i = 0; i < Memo1->document()->blockCount(); ++i)
            settings.names.push_back(Memo1->document()->findBlockByNumber(i).text().toStdString());
        settings.content = currentSettings();
        // A type that cannot take the damage or the password asked is told before anything is written.
        if (const std::optional<VariantProblem> problem = CheckVariants(settings.names, settings.content)) {
            gui::ShowMessage(this, QStringLiteral("Damage and Password"), QString::fromStdString(problem->message),
                             MessageIcon::Warning);
            return;
        }
        // Qt reports the logical resolution divided by its own scaling factor (96 at 150 %); the page
        // canvas wants the system's, as a program that scales itself sees it (144 at 150 %).
        if (const QScreen* s = screen())
            settings.convert.pdfDpi = int(std::lround(s->logicalDotsPerInchY() * s->devicePixelRatio()));
        auto outputs = std::make_unique<RunOutputs>(
            settings, RunOutputs::Hashed{}, [this](const std::vector<SavedManifest>& saved) {
                QMetaObject::invokeMethod(
                    this, [this, saved] { outputsSettled(saved); }, Qt::QueuedConnection);
            });
        m_run = std::make_unique<GenerationRun>(std::move(settings));

        const TargetFolder& target = m_run->prepare();
        const QString folder = QString::fromStdString(target.folder);
        const QString problem = QString::fromStdString(target.problem());
        switch (target.status) {
        case TargetFolder::Status::CreateFailed:
            gui::ShowMessage(this, QStringLiteral("WARNING"), problem + "\r\r" + folder, MessageIcon::Warning);
            return;
        case TargetFolder::Status::CreateError:
            gui::ShowMessage(this, QStringLiteral("ERROR"), problem + "\r\r" + folder, MessageIcon::Error);
            return;
        case TargetFolder::Status::Invalid:
        case TargetFolder::Status::NotWritable:
            gui::ShowMessage(this, Translated("Warning"), problem + "\r\r" + folder, MessageIcon::Warning);
            return;
        case TargetFolder::Status::Ready:
            break;
        }

        // This run's manifest replaces the last one's: what is left of its hashing is dropped, unless
        // a manifest of it waits for that.
        if (m_lastRun) {
            m_lastRun->cancel();
            if (!m_lastRun->idle())
                m_earlierRuns.push_back(std::move(m_lastRun));
        }
        m_lastRun = std::move(outputs);

        setBusy(true);
        m_statusBeforeRun = StatusPanel->text();
        m_relay = std::make_unique<Relay>(this, *m_lastRun);
        m_worker = std::thread([this] {
            auto summary = std::make_shared<RunSummary>(m_run->run(*m_relay));
            QMetaObject::invokeMethod(
                this, [this, summary] { runEnded(*summary); }, Qt::QueuedConnection);
        });
    });
}

// A queued call may arrive after the run has ended. Then m_relay is null, the text stays empty,
// and the final status line is not overwritten.
void TAppForm::showProgress() {
    const QString text = m_relay ? m_relay->takeText() : QString();
    if (!text.isEmpty() && isGenerating())
        StatusPanel->setText(text);
}

// Asks the run to stop and returns; the window stays busy until the worker ends and runEnded is
// called with the Stopped outcome.
void TAppForm::stopGenerating() {
    if (isGenerating())
        m_run->stop();
}

void TAppForm::runEnded(const RunSummary& summary) {
    m_worker.join();
    m_relay.reset();
    m_lastRun->ended(summary);
    const QString folder = QString::fromStdString(summary.target.folder);
    switch (summary.outcome) {
    case RunSummary::Outcome::Completed: {
        QLocale locale = QLocale::system();
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        StatusPanel->setText("Elapsed Time: " + locale.toString(summary.elapsedMs / 1000.0, 'f', 3) + " seconds");
        break;
    }
    case RunSummary::Outcome::Stopped: {
        const std::string stopped =
            StopText(summary, [](const std::filesystem::path& path) { return PathUtf8(path.filename()); });
        StatusPanel->setText(
            QStringLiteral("Stopped: %1 of %2 files written; ").arg(summary.files.size()).arg(summary.count) +
            QString::fromStdString(stopped));
        break;
    }
    case RunSummary::Outcome::Failed:
    case RunSummary::Outcome::FolderProblem:
        StatusPanel->setText(m_statusBeforeRun);
        break;
    }
    setBusy(false);
    emit generationFinished();
    if (summary.outcome == RunSummary::Outcome::Failed)
        gui::ShowError(this, QString::fromUtf8(summary.failure->what()));
    else if (summary.outcome == RunSummary::Outcome::Completed && !summary.files.empty())
        gui::ShowMessage(this, Translated("Success"), "Completed!\r\rFiles saved to: " + folder,
                         MessageIcon::Information);
}

void TAppForm::Button3Click() {
    gui::Guarded(this, [this] {
        AppIdentity& id = Identity();
        gui::FileDialogRequest request;
        request.kind = gui::FileDialogRequest::Kind::Folder;
        request.title = QStringLiteral("Select folder:");
        request.acceptText = QStringLiteral("Select");
        request.directory = QString::fromStdString(id.LastFolder);
        request.fileName = request.directory;
        const QString chosen = gui::AskForFile(this, request);
        // An empty answer means that nothing was chosen; LastFolder and the edit both keep their
        // values.
        if (chosen.isEmpty())
            return;
        id.LastFolder = chosen.toStdString();
        Edit8->setText(chosen);
    });
}

// The presets count in powers of 1024: 1 KB is 1024, 1 MB is 1024 * 1024 = 1048576, and 10 MB is
// ten times that, 10485760.
void TAppForm::Button1Click() {
    SpinEdit1->setValue(1024);
}
void TAppForm::Button7Click() {
    SpinEdit1->setValue(1048576);
}
void TAppForm::Button8Click() {
    SpinEdit1->setValue(10485760);
}
void TAppForm::Button9Click() {
    SpinEdit1->setValue(104857600);
}
void TAppForm::Button10Click() {
    SpinEdit1->setValue(1073741824);
}

// The rows sit in a fixed column: a hidden row takes no room and a shown one returns to its place.
void TAppForm::FileSize1Click() {
    Panel3->setVisible(FileSize1->isChecked());
}
void TAppForm::FileContents1Click() {
    Panel4->setVisible(FileContents1->isChecked());
}
void TAppForm::ConvertFiletype1Click() {
    Panel5->setVisible(ConvertFiletype1->isChecked());
}

// Window-modal, not blocking: OK takes the dialog's settings, Cancel leaves them as they were.
void TAppForm::RandomText1Click() {
    auto* form = new TFormRandomText(m_random, this); // deletes itself when closed
    // The settings are read while the accepted signal is being sent, when the dialog still exists.
    // A cancelled dialog does not send it, so m_random stays as it was.
    connect(form, &QDialog::accepted, this, [this, form] { setRandomText(form->settings()); });
    form->open();
}

// Window-modal like Random Text...: OK takes the ticks, Cancel leaves them as they were.
void TAppForm::MoreFileTypes1Click() {
    auto* form = new TFormMoreTypes(m_moreTypes, this); // deletes itself when closed
    connect(form, &QDialog::accepted, this, [this, form] { m_moreTypes = form->ticked(); });
    form->open();
}

void TAppForm::setRandomText(const RandomTextSettings& random) {
    // The settings are kept even when random text is off, so the next dialog opens with the same
    // seed and compressibility. The label's text is renewed in both cases, but shown only when
    // enabled.
    m_random = random;
    StatusRandom->setText(QStringLiteral("Random text on: seed %1, compressibility %2 %")
                              .arg(QString::number(random.seed))
                              .arg(random.compressibility));
    StatusRandom->setVisible(random.enabled);
}

// Window-modal, as the random text dialog: OK takes the dialog's settings, Cancel leaves them.
void TAppForm::DamageAndPassword1Click() {
    auto* form = new TFormDamage(m_variants, this); // deletes itself when closed
    connect(form, &QDialog::accepted, this, [this, form] { setVariants(form->variants()); });
    form->open();
}

void TAppForm::setVariants(const FileVariants& variants) {
    m_variants = variants;
    QStringList parts;
    if (variants.damage)
        parts << "Damage: " + QString::fromStdString(variants.damage.text());
    if (variants.as)
        parts << "Content: " +
                     QString::fromUtf8(variants.as->extension().data(), qsizetype(variants.as->extension().size()));
    if (!variants.encryption.password.empty())
        parts << QStringLiteral("Password");
    StatusVariants->setText(parts.join(QStringLiteral(", ")));
    StatusVariants->setVisible(!parts.isEmpty());
}

// The unused edit is disabled but not cleared, so its text is back when the user switches again.
// currentSettings goes by the radio button, not by which edit is enabled.
void TAppForm::RadioButtonCharClick() {
    Edit1->setEnabled(true);
    Edit2->setEnabled(false);
}

void TAppForm::RadioButtonLinesClick() {
    Edit1->setEnabled(false);
    Edit2->setEnabled(true);
}

void TAppForm::Help2Click() {
    gui::OpenPage(HelpAddress(Identity().AppProductName), QCoreApplication::applicationDirPath());
}

void TAppForm::Exit1Click() {
    // close() comes first so that closeEvent can write the manifests still waiting; quit() then
    // ends the event loop even if another window is open.
    close();
    QCoreApplication::quit();
}

void TAppForm::About1Click() {
    gui::Guarded(this, [this] {
        auto* box = new gui::TAboutBox(this); // deletes itself when closed
        box->exec();
    });
}

// The update check: the first tick starts the one pass of this run, later ticks wait for its end.
void TAppForm::TimerCheckerTimer() {
    // The state is shared by the whole process, so the CheckerStarted flag keeps the check to one
    // pass even if a second main window is made.
    online::CheckState& check = online::SharedCheck();
    if (!check.CheckerStarted) {
        check.CheckerStarted = true;
        online::TChecker::Start(check);
        return;
    }
    // The results below are read once finished() is true; before that the checker may still be
    // writing them. Until then each tick ends here and the timer goes on.
    if (!check.finished())
        return;
    // Stopping the timer makes the rest happen once, so the new-version window is not opened again
    // at the next tick.
    TimerChecker->stop();
    UpdateNotifications1->setEnabled(true);
    if (check.ShowUpdateSetting == 0)
        UpdateNotifications1->setChecked(false);
    if (check.UpdateAvailable)
        new gui::TNewVer(this, check.LatestVersion, check.DownloadURL); // shows itself
}

// Takes effect at the next run: this run's check is over once the item is enabled.
void TAppForm::UpdateNotifications1Click() {
    gui::Guarded(this, [this] {
        // The action has already toggled its check mark.
        const bool on = UpdateNotifications1->isChecked();
        online::SettingsKey* key = online::SharedCheck().SettingsRegistry.get();
        // The settings key may be missing. The error is thrown inside Guarded and nothing is
        // written, though the check mark has already changed.
        if (!key)
            throw padwright::Error("The update settings cannot be opened");
        key->write(QStringLiteral("ShowUpdate"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

void TAppForm::SendFeedback1Click() {
    gui::Guarded(this, [this] {
        auto* form = new gui::TFeedbackForm(this); // deletes itself when closed
        form->exec();
    });
}

void TAppForm::New1Click() {
    gui::ClearNameList(Memo1);
}

void TAppForm::Open1Click() {
    gui::OpenNameList(this, Memo1);
}

void TAppForm::SaveAs1Click() {
    gui::SaveNameListAs(this, Memo1);
}

// The files of the last run, with their checksums and the settings that made them. The files are
// hashed while the run goes; when some are still being hashed, the manifest is written once they
// are, and the window goes on meanwhile.
void TAppForm::SaveManifest1Click() {
    gui::Guarded(this, [this] {
        if (isGenerating() || !m_lastRun || !m_lastRun->wroteFiles())
            return;
        gui::FileDialogRequest request;
        request.kind = gui::FileDialogRequest::Kind::Save;
        request.title = QStringLiteral("Save Manifest");
        request.directory = QString::fromStdString(m_lastRun->folder());
        request.fileName = QStringLiteral("manifest");
        request.filter = QStringLiteral("JSON File (*.json);;CSV File (*.csv);;SHA256 File (*.sha256)");
        request.defaultSuffix = QStringLiteral("json");
        request.suffixFollowsFilter = true;
        const QString chosen = gui::AskForFile(this, request);
        if (chosen.isEmpty() || !m_lastRun)
            return;
        if (!m_lastRun->saveManifest(Utf8Path(chosen.toStdString())) && m_savesWaiting++ == 0)
            QApplication::setOverrideCursor(Qt::BusyCursor);
    });
}

// The manifests that waited for their runs' last checksums are written: their errors are shown, and
// the earlier runs that are done with are let go.
void TAppForm::outputsSettled(const std::vector<SavedManifest>& saved) {
    std::erase_if(m_earlierRuns, [](const auto& run) { return run->idle(); });
    // Last: an error box lets the event loop run, and this again with it.
    for (const SavedManifest& save : saved) {
        if (--m_savesWaiting == 0)
            QApplication::restoreOverrideCursor();
        if (save.error)
            gui::Guarded(this, [&] { throw *save.error; });
    }
}

// Manifests asked for are written before the window goes, however long their last files take; the
// checksums no manifest waits for are not taken.
void TAppForm::closeEvent(QCloseEvent* event) {
    if (m_savesWaiting > 0) {
        const auto finish = [](RunOutputs& run) {
            run.cancel();
            run.finish();
        };
        if (m_lastRun)
            finish(*m_lastRun);
        for (auto& run : m_earlierRuns)
            finish(*run);
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); // what became of them
    }
    QMainWindow::closeEvent(event);
}

// A new formula window each time, not modal: several can be open and each appends to the list.
void TAppForm::Formula1Click() {
    auto* form = new TFormFormula(Memo1, this);
    form->show();
}

} // namespace padwright::gui
