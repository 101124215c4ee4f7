/*
 * Runs one connection document from its window. Each command posts a job to worker_ on thread_;
 * the job does the ODBC work there and queues a reply back to the window thread, and each reply
 * checks a QPointer so it does nothing once the window is gone. A SQL run goes one statement at a
 * time: nextStatement splits off the next statement on the window thread and posts it, and the
 * reply either calls nextStatement again or ends the run. Result rows are read in batches on the
 * worker and handed to appendRows, which uses generation_ to drop batches from a result that was
 * discarded.
 */
#include "sqltool/app/connection_window.h"

#include <QVBoxLayout>

#include "base/parameter_file.h"
#include "odbc/odbc.h"
#include "sqltool/app/grid_window.h"
#include "sqltool/app/sql_dialogs.h"
#include "widgets/log_view.h"

namespace kestrel {

namespace {
// Profile section under which the last data source that opened is stored; it is read back as the
// open dialog's default.
const char kSection[] = "Options";
// Rows handed to the window at a time while a result is read.
constexpr size_t kRowsPerBatch = 2000;
}  // namespace

// Hands the worker's lines to the window thread, where the log lives.
class ConnectionWindow::QueuedLog final : public LineSink {
 public:
  explicit QueuedLog(ConnectionWindow* window) : window_(window) {}
  // May run on the worker thread. The lambda captures message and kind by value and runs queued on
  // the window's thread, so log_ is only touched there and lines arrive in the order they were
  // added.
  void addLine(const std::string& message, int kind) override {
    ConnectionWindow* window = window_;
    QMetaObject::invokeMethod(
        window, [window, message, kind] { window->log_.AddLine(message, kind); },
        Qt::QueuedConnection);
  }

 private:
  ConnectionWindow* window_;
};

// The window thread's own lines (the echoed SQL source) go straight in.
namespace {
// Writes into the log at once, so it must only be used on the window thread, as nextStatement
// does.
class DirectLog final : public LineSink {
 public:
  explicit DirectLog(MessageLog& log) : log_(log) {}
  void addLine(const std::string& message, int kind) override { log_.AddLine(message, kind); }

 private:
  MessageLog& log_;
};
}  // namespace

// queuedLog_ must exist before document_, which keeps a reference to it. worker_ has no parent so
// it can be moved to thread_, and the finished connection deletes it on that thread.
ConnectionWindow::ConnectionWindow(Profile& profile, QWidget* parent)
    : QWidget(parent), profile_(profile) {
  setObjectName("connectionWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  log_.Configure(2000, "", false);
  view_ = new LogViewWidget(log_, this);
  view_->setObjectName("logView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setFocusProxy(view_);
  queuedLog_ = std::make_unique<QueuedLog>(this);
  document_ = std::make_unique<ConnectionDocument>(*queuedLog_);
  worker_ = new QObject;
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

// stopFetch_ and cancel() come first so that a fetch loop or a statement still running on the
// worker ends soon and the wait below does not hang.
ConnectionWindow::~ConnectionWindow() {
  stopFetch_ = true;
  document_->cancel();
  // The document's connection is closed on its own thread, after whatever
  // job is still running there.
  ConnectionDocument* document = document_.get();
  QMetaObject::invokeMethod(
      worker_, [document] { document->discardResult(); }, Qt::QueuedConnection);
  // Once wait() returns, no job can touch document_ again. After that the grid is told to drop its
  // TableList pointer, because table_ is destroyed with this window.
  thread_.quit();
  thread_.wait();
  if (grid_) grid_->detach();
  view_->detach();
}

// All jobs are queued to the one worker object, so they run on thread_ strictly in the order they
// were posted.
void ConnectionWindow::post(std::function<void()> work) {
  QMetaObject::invokeMethod(worker_, std::move(work), Qt::QueuedConnection);
}

// stateChanged makes the Sql menu recompute its enabled states from the getters.
void ConnectionWindow::setBusy(bool busy) {
  busy_ = busy;
  if (dialog_) dialog_->setRunning(running_);
  emit stateChanged();
}

void ConnectionWindow::openConnection() {
  if (!canOpen()) return;
  std::vector<std::string> sources;
  OdbcEnvironment& environment = odbcEnvironment();
  while (std::optional<std::string> name = environment.nextDataSource()) sources.push_back(*name);
  // The dialog's default source is the last one that opened successfully, or empty if none is
  // stored.
  OpenConnectionDialog dialog(sources, profile_.read(kSection, "ODBCsource").value_or(""), this);
  if (dialog.exec() != QDialog::Accepted) return;
  openConnection(dialog.source(), dialog.user(), dialog.password());
}

void ConnectionWindow::openConnection(const std::string& source, const std::string& user,
                                      const std::string& password) {
  // Ignores the request while an open, close or statement job is pending.
  if (busy_) return;
  // Drops any old result first, so its grid closes and late batches of it are ignored.
  discardResult();
  setBusy(true);
  ConnectionDocument* document = document_.get();
  // self becomes null if the window is deleted before the reply runs, so the reply must check it
  // before using members.
  QPointer<ConnectionWindow> self(this);
  post([=, this] {
    bool opened = document->open(source, user, password);
    QMetaObject::invokeMethod(
        self,
        [=, this] {
          if (!self) return;
          // The source is stored only when it opened, so a mistyped name never becomes the
          // default.
          if (opened) profile_.write(kSection, "ODBCsource", source);
          setBusy(false);
        },
        Qt::QueuedConnection);
  });
}

void ConnectionWindow::closeConnection() {
  // Refused while a job is pending. While rows are being read it goes ahead, and stop() sets
  // stopFetch_ so the fetch loop ends after its current batch.
  if (busy_ && !fetching_) return;
  stop();
  if (dialog_) dialog_->close();
  discardResult();
  setBusy(true);
  ConnectionDocument* document = document_.get();
  QPointer<ConnectionWindow> self(this);
  post([=, this] {
    document->close();
    QMetaObject::invokeMethod(
        self,
        [=, this] {
          if (self) setBusy(false);
        },
        Qt::QueuedConnection);
  });
}

// At most one SQL dialog per window: a second call only brings the open one to the front.
void ConnectionWindow::executeSqlCommands() {
  if (!canExecute()) return;
  if (dialog_) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  // dialog_ is a QPointer and the dialog deletes itself on close, so dialog_ turns null and the
  // next call builds a new dialog.
  dialog_ = new ExecuteSqlDialog(document_->sourceName(), profile_, this);
  dialog_->setWindowFlag(Qt::Window);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  ExecuteSqlDialog* dialog = dialog_;
  connect(dialog, &ExecuteSqlDialog::executeRequested, this,
          [this, dialog] { execute(dialog->sqlText()); });
  connect(dialog, &ExecuteSqlDialog::readRequested, this, [this, dialog] {
    std::string error;
    // A read error is logged with kind 3 only when it has text. The dialog is refilled from
    // source_ either way.
    if (!source_.ReadSourceFile(dialog->fileName(), &error) && !error.empty())
      log_.AddLine(error, 3);
    dialog->setSqlText(source_.GetSourceText());
  });
  connect(dialog, &ExecuteSqlDialog::saveRequested, this, [this, dialog] {
    source_.SetSourceText(dialog->sqlText());
    source_.WriteSourceFile(dialog->fileName());
  });
  connect(dialog, &ExecuteSqlDialog::showResultRequested, this,
          [this, dialog] { showResult(dialog); });
  connect(dialog, &ExecuteSqlDialog::stopRequested, this, &ConnectionWindow::stop);
  dialog_->setRunning(running_);
  dialog_->show();
}

// Raising generation_ makes queued column titles and row batches of the old result fail their
// generation check. stopFetch_ ends the worker's loop after its current batch.
void ConnectionWindow::discardResult() {
  stopFetch_ = true;
  ++generation_;
  if (grid_) grid_->detach();
  grid_ = nullptr;
  table_.reset();
  resultBuilt_ = false;
}

// The text is loaded into source_ and rewound, and a fresh splitter is made for the connection's
// dialect. From then on nextStatement drives the run until finishRun.
void ConnectionWindow::execute(const std::string& crlfText) {
  if (busy_ || !connected()) return;
  discardResult();
  source_.SetSourceText(crlfText);
  source_.Rewind();
  splitter_ = StatementSplitter(document_->dialect());
  running_ = true;
  setBusy(true);
  nextStatement();
}

// Pieces that are not statements are reported and skipped right here on the window thread. Only a
// statement's text goes to the worker, and piece is copied into the job so a failure can be
// reported against it.
void ConnectionWindow::nextStatement() {
  DirectLog direct(log_);
  SqlPiece piece;
  for (;;) {
    piece = splitter_.next(source_, &direct);
    if (piece.kind == SqlPiece::Kind::Statement) break;
    if (piece.kind == SqlPiece::Kind::End) return finishRun();
    ConnectionDocument::reportSkipped(piece, direct);
  }
  ConnectionDocument* document = document_.get();
  QPointer<ConnectionWindow> self(this);
  post([=, this] {
    bool succeeded = document->execute(piece.text);
    // lastError is read in the same job as execute, before any later job on the worker could
    // change it.
    std::string error = document->lastError();
    QMetaObject::invokeMethod(
        self,
        [=, this] {
          if (!self) return;
          emit stateChanged();
          // Posting the next statement only after this one's reply keeps statements strictly one
          // after another.
          if (succeeded) return nextStatement();
          DirectLog direct(log_);
          ConnectionDocument::reportFailure(piece, direct);
          // The error box sits over the SQL dialog if it is open, otherwise over the window.
          // Accepting it goes on with the next statement; any other answer ends the run.
          SqlErrorDialog box(error, dialog_ ? static_cast<QWidget*>(dialog_) : this);
          if (box.exec() == QDialog::Accepted)
            nextStatement();
          else
            finishRun();
        },
        Qt::QueuedConnection);
  });
}

void ConnectionWindow::finishRun() {
  running_ = false;
  setBusy(false);
}

// The driver cancel is sent only during a statement run; reading rows is stopped by the flag
// alone.
void ConnectionWindow::stop() {
  stopFetch_ = true;
  if (running_) document_->cancel();
}

// The table is built and filled once per result (resultBuilt_); later calls only open or raise the
// grid. Results can't be shown while statements run or when there is no result.
void ConnectionWindow::showResult(QWidget* owner) {
  if (running_ || !document_->hasResult()) return;
  if (!resultBuilt_) {
    resultBuilt_ = true;
    table_ = std::make_unique<TableList>(std::string(), TableListWindow::fontMeasure(font()));
    fetching_ = true;
    stopFetch_ = false;
    const uint64_t generation = generation_;
    ConnectionDocument* document = document_.get();
    QPointer<ConnectionWindow> self(this);
    // The worker uses a raw pointer to the flag. The destructor waits for thread_ before the flag
    // is destroyed.
    std::atomic<bool>* stopFetch = &stopFetch_;
    table_->statusText = "Reading rows...";
    post([=, this] {
      std::vector<std::string> titles = document->bindResult();
      QMetaObject::invokeMethod(
          self,
          [=, this] {
            if (!self || generation != generation_ || !table_) return;
            for (const std::string& title : titles) table_->addColumn(title);
            if (grid_) grid_->refresh();
          },
          Qt::QueuedConnection);
      // With no columns nothing is fetched; the single empty append below still clears the status
      // and fetching_.
      bool finished = titles.empty();
      while (!finished) {
        std::vector<std::string> cells;
        // Room for one full batch of cells, for example 2000 rows × 3 columns = 6000 strings.
        cells.reserve(kRowsPerBatch * titles.size());
        document->fetchRows(kRowsPerBatch, cells, finished);
        // A stop is checked after each batch, and that batch is still sent with finished set, so
        // appendRows clears fetching_ and the status.
        if (stopFetch->load()) finished = true;
        QMetaObject::invokeMethod(
            self,
            [=, this, cells = std::move(cells)]() mutable {
              // The init-capture moves the cells into the lambda.
              if (self) appendRows(generation, std::move(cells), finished);
            },
            Qt::QueuedConnection);
      }
      if (titles.empty())
        QMetaObject::invokeMethod(
            self,
            [=, this] {
              if (self) appendRows(generation, {}, true);
            },
            Qt::QueuedConnection);
    });
  }
  if (!table_) return;
  if (grid_) {
    grid_->raise();
    grid_->activateWindow();
    return;
  }
  // owner gets the focus back when the grid closes. The grid's window parent is this window's
  // top-level window.
  grid_ = new TableListWindow(*table_, owner ? owner : this, window());
  // The grid's stop action only sets the flag; the worker sees it after its current batch.
  connect(grid_, &TableListWindow::stopRequested, this, [this] { stopFetch_ = true; });
  grid_->show();
  grid_->view()->setFocus();
}

// cells holds whole rows, one after another. With 3 columns and 7 cells, rows start at 0 and 3,
// and the last single cell is not added.
void ConnectionWindow::appendRows(uint64_t generation, std::vector<std::string> cells,
                                  bool finished) {
  if (generation != generation_ || !table_) return;
  // If the titles have not arrived yet, columnCount is 0 and no rows are added.
  const size_t columns = table_->columnCount();
  if (columns) {
    for (size_t at = 0; at + columns <= cells.size(); at += columns)
      table_->addRow(cells.data() + at, columns);
  }
  if (finished) {
    fetching_ = false;
    table_->statusText.clear();
  } else {
    // While reading, the status shows the running count, for example "Reading rows... 4000 read"
    // after two full batches.
    table_->statusText = "Reading rows... " + std::to_string(table_->rowCount()) + " read";
  }
  if (grid_) grid_->refresh();
}

}  // namespace kestrel
