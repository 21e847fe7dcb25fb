#include "app/Form1.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

#include "app/Controls.h"
#include "app/ProgramIcon.h"
#include "app/ResultView.h"
#include "app/Seams.h"
#include "app/WindowLayout.h"
#include "common/ErrorText.h"
#include "common/Main.h"
#include "common/Settings.h"
#include "filelist/FileListModel.h"
#include "filelist/SampleFiles.h"
#include "search/ResultModel.h"
#include "search/SearchRun.h"

namespace tessaly {

namespace {

QFont ArialBold(double points) {
  QFont font(QStringLiteral("Arial"));
  font.setBold(true);
  font.setPointSizeF(points);
  return font;
}

// White panels with dark text, whatever colours the desktop's theme has.
void MakeWhite(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Text, Qt::black);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void SetUpList(QAbstractItemView* view, QHeaderView* header, QAbstractItemModel* model, const QString& hint) {
  view->setModel(model);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  view->setToolTip(hint);
}

QTreeView* MakeList(QWidget* parent, QAbstractItemModel* model, const QString& hint) {
  auto* view = new QTreeView(parent);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  SetUpList(view, view->header(), model, hint);
  return view;
}

ResultView* MakeResultView(QWidget* parent, QAbstractItemModel* model, const QString& hint) {
  auto* view = new ResultView(parent);
  view->setTextElideMode(Qt::ElideRight);
  SetUpList(view, view->horizontalHeader(), model, hint);
  return view;
}

}  // namespace

Form1::Form1(Seams& seams, const QString& programFolder, QWidget* parent)
    : QWidget(parent),
      seams_(seams),
      programFolder_(programFolder),
      appTitle_(QString::fromLatin1(kProductName)),
      fileList_(new FileListModel(this)),
      results_(new ResultModel(this)) {
  setObjectName(QStringLiteral("Form1"));
  BuildControls();
  ConnectHandlers();
}

// A run still going is abandoned: its workers stop between blocks and are
// joined before the window's parts go.
Form1::~Form1() {
  // The controls send focus events while they go; no handler of this window
  // may take them once it is half destroyed.
  delete windowHook_;
  windowHook_ = nullptr;
  run_.reset();
  retiredRuns_.clear();
  // The lists go before the pane: their last signals must not reach it.
  hitPane_ = nullptr;
}

WindowLayout Form1::Layout() const {
  const QScreen* s = screen();
  return WindowLayout(s ? s->logicalDotsPerInchY() : 96.0);
}

int Form1::Twips(int twips) const { return Layout().Twips(twips); }

void Form1::BuildControls() {
  setFont(ArialBold(9));
  MakeWhite(this);
  // Places come from the layout (ApplyLayout): the designer's twips at the
  // default size, the lists growing with the window.
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(ArialBold(11.25));
    b->setAutoDefault(false);
    return b;
  };
  auto frame = [&](const char* name, const char* caption) {
    auto* f = new PlainFrame(QString::fromLatin1(caption), this);
    f->setObjectName(QString::fromLatin1(name));
    MakeWhite(f);
    return f;
  };
  auto checkBox = [&](QGroupBox* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    // A button fills with the button colour; the box sits on white.
    c->setBackgroundRole(QPalette::Window);
    MakeWhite(c);
    return c;
  };

  ListView1 = MakeList(this, fileList_,
                       QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                                      "to right and out of window to reveal full names."));
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView2 = MakeResultView(this, results_,
                       QStringLiteral("Double-click item to remove it. Move | line to right and out of window "
                                      "to reveal full names."));
  ListView2->setObjectName(QStringLiteral("ListView2"));

  PushButton3 = button("PushButton3", "Add File(s)");
  PushButton4 = button("PushButton4", "Add All File(s) In Folder");
  PushButton5 = button("PushButton5", "Load List Of Files From Text File");
  PushButton7 = button("PushButton7", "Clear List");
  PushButton12 = button("PushButton12", "Help");
  PushButton13 = button("PushButton13", "Load Sample/Example Files");
  PushButton9 = button("PushButton9", "Remove Filenames Containing X");
  PushButton10 = button("PushButton10", "Remove Filenames Not Cont. X");

  Frame1 = frame("Frame1", "Match Option");
  Check4 = checkBox(Frame1, "Check4", "Match case");
  Frame3 = frame("Frame3", "Line Number Option");
  Check1 = checkBox(Frame3, "Check1", "Return Line Number Also");
  Frame2 = frame("Frame2", "Search For This Text Within Each File");
  Text1 = new QPlainTextEdit(Frame2);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setTabChangesFocus(true);

  PushButton1 = button("PushButton1", "Start Finding");
  PushButton2 = button("PushButton2", "Save Results As Text File");
  PushButton14 = button("PushButton14", "Save Results As Excel File");
  PushButton6 = button("PushButton6", "Clear Results");
  PushButton8 = button("PushButton8", "Copy Results To Clipboard");
  PushButton17 = button("PushButton17", "Remove Results Containing X");
  PushButton11 = button("PushButton11", "Remove Results Not Containing X");

  ProgressBar1 = new LabelledProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(true);
  ProgressBar1->setAlignment(Qt::AlignCenter);
  SetProgress(0, QStringLiteral("Progress Bar"));

  // The designed client size is where the window starts and its minimum.
  const QSize client = Layout().DefaultClientSize();
  setMinimumSize(client);
  resize(client);
  ApplyLayout();
}

void Form1::ConnectHandlers() {
  const std::pair<QPushButton*, void (Form1::*)()> clicks[] = {
      {PushButton1, &Form1::PushButton1_Click},   {PushButton2, &Form1::PushButton2_Click},
      {PushButton3, &Form1::PushButton3_Click},   {PushButton4, &Form1::PushButton4_Click},
      {PushButton5, &Form1::PushButton5_Click},   {PushButton6, &Form1::PushButton6_Click},
      {PushButton7, &Form1::PushButton7_Click},   {PushButton8, &Form1::PushButton8_Click},
      {PushButton9, &Form1::PushButton9_Click},   {PushButton10, &Form1::PushButton10_Click},
      {PushButton11, &Form1::PushButton11_Click}, {PushButton12, &Form1::PushButton12_Click},
      {PushButton13, &Form1::PushButton13_Click}, {PushButton14, &Form1::PushButton14_Click},
      {PushButton17, &Form1::PushButton17_Click},
  };
  for (const auto& [button, handler] : clicks) connect(button, &QPushButton::clicked, this, handler);
  // stateChanged fires for clicks and for values set by the program alike.
  connect(Check1, &QCheckBox::stateChanged, this, &Form1::Check1_Click);
  connect(Check4, &QCheckBox::stateChanged, this, &Form1::Check4_Click);
  SetUpSearchBox();
  ListView1->installEventFilter(this);
  ListView1->viewport()->installEventFilter(this);
  // Files and folders dropped from a file manager (Form1::FileListEvent).
  ListView1->setAcceptDrops(true);
  ListView1->viewport()->setAcceptDrops(true);
  SetUpShell();
  SetUpWindow();
  SetUpRunReports();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (ShellEvent(watched, event)) return true;
  if (FileListEvent(watched, event)) return true;
  return QWidget::eventFilter(watched, event);
}

void Form1::Form_Load() {
  const char* H = "Form_Load";
  Step(H, 100, [&] { ApplySkin(); });
  Step(H, 102, [&] { Text1->clear(); });
  Step(H, 104, [&] {
    setWindowTitle(QString::fromLatin1(kProductName));
    const QIcon icon = ProgramIcon();
    if (icon.isNull()) throw TessalyError(QStringLiteral("The program icon cannot be loaded"));
    setWindowIcon(icon);
    appTitle_ = SetAppTitle(QString::fromLatin1(kProductName));
  });
  bool hand = false;
  Step(H, 106, [&] { hand = PathExists(ProgramFile(QStringLiteral("HAND-M.CUR"))); });
  if (hand) Step(H, 108, [&] { LoadHandPointer(); });
  Step(H, 110, [&] { MaybeOpenHomePage(); });
  Step(H, 112, [&] {
    if (GetSetting(QStringLiteral("Snapshot"), QString()).isEmpty())
      TakeSampleSnapshot(programFolder_, [this] { seams_.ProcessEvents(); });
  });
  // The list columns: one "File(s)" column; "Results", with "Line" when
  // line numbers are on at this moment.
  Step(H, 134, [&] { fileList_->SetHeaderTitle(QStringLiteral("File(s)")); });
  Step(H, 136, [&] { ListView1->setColumnWidth(0, Twips(7300) + appliedExtraLeft_); });
  Step(H, 138, [&] { results_->RebuildColumns(false); });
  Step(H, 140, [&] { ListView2->setColumnWidth(0, Twips(7300) + appliedExtraRight_); });
  if (Check1->isChecked()) {  // 142
    Step(H, 144, [&] { results_->RebuildColumns(true); });
    Step(H, 146, [&] { ListView2->setColumnWidth(0, Twips(6000) + appliedExtraRight_); });
    Step(H, 148, [&] { ListView2->setColumnWidth(1, Twips(1300)); });
  }
  // Restoring a box to a different value runs its click handling, which
  // stores the value again and, for Check1, rebuilds the result columns.
  Step(H, 150, [&] { Check4->setChecked(SettingToInt(GetSetting(QStringLiteral("Check4"), QStringLiteral("0"))) != 0); });
  Step(H, 152, [&] { Check1->setChecked(SettingToInt(GetSetting(QStringLiteral("Check1"), QStringLiteral("0"))) != 0); });
  // The remembered size and place, if any (no step: an unreadable value is
  // ignored without a message).
  RestoreWindowPlacement();
  LoadCodePageChoice();  // reading cannot fail; an unknown name is automatic
}

// The designed widths, "Results" widened by the room the window gives the
// result list beyond its default size.
void Form1::ApplyResultColumnWidths() {
  if (results_->HasLineColumn()) {
    ListView2->setColumnWidth(0, Twips(6000) + appliedExtraRight_);
    ListView2->setColumnWidth(1, Twips(1300));
  } else {
    ListView2->setColumnWidth(0, Twips(7300) + appliedExtraRight_);
  }
}

void Form1::SetBusy(bool busy) {
  // A workbook being written on its worker keeps the window busy until it
  // is done, whatever a handler run meanwhile puts back.
  if (!busy && workbookExport_) return;
  busy_ = busy;
  if (busy) setCursor(Qt::WaitCursor);
  else unsetCursor();
  CoverOwnPointers(busy);
  windowPointerCustom_ = false;  // the hourglass replaced the hand, default follows it
  ApplyListPointer();
}

void Form1::SetProgress(int value, const QString& text) {
  ProgressBar1->setValue(value);
  ProgressBar1->setFormat(text);  // shown as it is (LabelledProgressBar)
}

void Form1::ShowMessage(const QString& text) { seams_.Message(this, appTitle_, text); }

void Form1::ShowError(const QString& description, const QString& handler, int step) {
  seams_.ErrorBox(this, QString::fromLatin1(kErrorBoxTitle),
                  StandardErrorText(description, HandlerLocation(handler), step));
}

}  // namespace tessaly
