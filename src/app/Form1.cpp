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
#include <QTableView>
#include <QTreeView>

#include "app/ProgramIcon.h"
#include "app/Seams.h"
#include "common/ErrorText.h"
#include "common/Main.h"
#include "common/SampleFiles.h"
#include "common/Settings.h"
#include "filelist/FileListModel.h"
#include "search/ResultModel.h"
#include "search/SearchRun.h"

namespace tessaly {

namespace {

constexpr int kClientWidth = 15960, kClientHeight = 7530;

QFont ArialBold(double points) {
  QFont font(QStringLiteral("Arial"));
  font.setBold(true);
  font.setPointSizeF(points);
  return font;
}

void MakeWhite(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::Base, Qt::white);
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

// A table that looks like the tree view of the file list: no grid, no row
// numbers, rows as high as the tree's, text not cut in the middle.
QTableView* MakeTable(QWidget* parent, QAbstractItemModel* model, const QString& hint) {
  auto* view = new QTableView(parent);
  view->setShowGrid(false);
  view->setWordWrap(false);
  view->setTextElideMode(Qt::ElideRight);
  view->setCornerButtonEnabled(false);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setMinimumSectionSize(1);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
  view->horizontalHeader()->setHighlightSections(false);
  view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
  run_.reset();
  retiredRuns_.clear();
}

int Form1::Twips(int twips) const {
  const QScreen* s = screen();
  const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
  return qRound(twips * dpi / 1440.0);
}

void Form1::BuildControls() {
  setFont(ArialBold(9));
  MakeWhite(this);
  setFixedSize(Twips(kClientWidth), Twips(kClientHeight));
  auto place = [this](QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
  };
  auto button = [&](const char* name, const char* caption, int left, int top, int width) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(ArialBold(11.25));
    b->setAutoDefault(false);
    place(b, left, top, width, 405);
    return b;
  };
  auto frame = [&](const char* name, const char* caption, int top, int height) {
    auto* f = new QGroupBox(QString::fromLatin1(caption), this);
    f->setObjectName(QString::fromLatin1(name));
    MakeWhite(f);
    place(f, 120, top, 7800, height);
    return f;
  };
  auto checkBox = [&](QGroupBox* parent, const char* name, const char* caption, int width) {
    auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    MakeWhite(c);
    place(c, 240, 300, width, 255);
    return c;
  };

  ListView1 = MakeList(this, fileList_,
                       QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                                      "to right and out of window to reveal full names."));
  ListView1->setObjectName(QStringLiteral("ListView1"));
  place(ListView1, 120, 120, 7800, 1815);
  ListView2 = MakeTable(this, results_,
                       QStringLiteral("Double-click item to remove it. Move | line to right and out of window "
                                      "to reveal full names."));
  ListView2->setObjectName(QStringLiteral("ListView2"));
  place(ListView2, 8040, 120, 7800, 5270);

  PushButton3 = button("PushButton3", "Add File(s)", 120, 2020, 3840);
  PushButton4 = button("PushButton4", "Add All File(s) In Folder", 4080, 2020, 3840);
  PushButton5 = button("PushButton5", "Load List Of Files From Text File", 120, 2530, 3840);
  PushButton7 = button("PushButton7", "Clear List", 4080, 2530, 3840);
  PushButton12 = button("PushButton12", "Help", 120, 3040, 3840);
  PushButton13 = button("PushButton13", "Load Sample/Example Files", 4080, 3040, 3840);
  PushButton9 = button("PushButton9", "Remove Filenames Containing X", 120, 3550, 3840);
  PushButton10 = button("PushButton10", "Remove Filenames Not Cont. X", 4080, 3550, 3840);

  Frame1 = frame("Frame1", "Match Option", 4020, 705);
  Check4 = checkBox(Frame1, "Check4", "Match case", 1335);
  Frame3 = frame("Frame3", "Line Number Option", 4815, 705);
  Check1 = checkBox(Frame3, "Check1", "Return Line Number Also", 6255);
  Frame2 = frame("Frame2", "Search For This Text Within Each File", 5580, 1335);
  Text1 = new QPlainTextEdit(Frame2);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setTabChangesFocus(true);
  place(Text1, 240, 300, 7320, 885);

  PushButton1 = button("PushButton1", "Start Finding", 120, 7020, 7800);
  PushButton2 = button("PushButton2", "Save Results As Text File", 8040, 5475, 3840);
  PushButton14 = button("PushButton14", "Save Results As Excel File", 12000, 5475, 3840);
  PushButton6 = button("PushButton6", "Clear Results", 8040, 5985, 3840);
  PushButton8 = button("PushButton8", "Copy Results To Clipboard", 12000, 5985, 3840);
  PushButton17 = button("PushButton17", "Remove Results Containing X", 8040, 6495, 3840);
  PushButton11 = button("PushButton11", "Remove Results Not Containing X", 12000, 6495, 3840);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(true);
  ProgressBar1->setAlignment(Qt::AlignCenter);
  place(ProgressBar1, 8040, 7020, 7800, 405);
  SetProgress(0, QStringLiteral("Progress Bar"));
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
  ListView1->installEventFilter(this);
  ListView1->viewport()->installEventFilter(this);
  // Files and folders dropped from a file manager (Form1::FileListEvent).
  ListView1->setAcceptDrops(true);
  ListView1->viewport()->setAcceptDrops(true);
  // The file list's right-click menu (Form1CodePage.cpp).
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView1, &QWidget::customContextMenuRequested, this, &Form1::ListView1_ContextMenu);
  SetUpShell();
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
  Step(H, 136, [&] { ListView1->setColumnWidth(0, Twips(7300)); });
  Step(H, 138, [&] { results_->RebuildColumns(Check1->isChecked()); });
  Step(H, 140, [&] { ApplyResultColumnWidths(); });
  // Restoring a box to a different value runs its click handling, which
  // stores the value again and, for Check1, rebuilds the result columns.
  Step(H, 150, [&] { Check4->setChecked(SettingToInt(GetSetting(QStringLiteral("Check4"), QStringLiteral("0"))) != 0); });
  Step(H, 152, [&] { Check1->setChecked(SettingToInt(GetSetting(QStringLiteral("Check1"), QStringLiteral("0"))) != 0); });
  LoadCodePageChoice();  // reading cannot fail; an unknown name is automatic
}

void Form1::ApplyResultColumnWidths() {
  if (results_->HasLineColumn()) {
    ListView2->setColumnWidth(0, Twips(6000));
    ListView2->setColumnWidth(1, Twips(1300));
  } else {
    ListView2->setColumnWidth(0, Twips(7300));
  }
}

void Form1::SetBusy(bool busy) {
  busy_ = busy;
  if (busy) setCursor(Qt::WaitCursor);
  else unsetCursor();
  windowPointerCustom_ = false;  // the hourglass replaced the hand, default follows it
  ApplyListPointer();
}

void Form1::SetProgress(int value, const QString& text) {
  ProgressBar1->setValue(value);
  // '%' starts a placeholder in the bar's format; a file name may hold one.
  QString format = text;
  ProgressBar1->setFormat(format.replace(QLatin1Char('%'), QStringLiteral("%%")));
}

void Form1::ShowMessage(const QString& text) { seams_.Message(this, appTitle_, text); }

void Form1::ShowError(const QString& description, const QString& handler, int step) {
  seams_.ErrorBox(this, QString::fromLatin1(kErrorBoxTitle),
                  StandardErrorText(description, HandlerLocation(handler), step));
}

}  // namespace tessaly
