#include "extension/OpenWorkbook.h"

#include "drives/DrivePaths.h"
#include "provider/ProviderError.h"
#include "provider/SheetModule.h"
#include "provider/SqlEngine.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookTable.h"

#include <QDir>
#include <QFileInfo>
#include <map>
#include <mutex>

namespace extension {
namespace {

// The workbooks open on each database connection. The entries go with their last table; a database
// closed and another opened at its address finds only expired ones.
struct Registry {
    std::mutex mutex;
    std::map<std::pair<sqlite3*, QString>, std::weak_ptr<OpenWorkbook>> open;
};

Registry& registry() {
    static Registry instance; // made on first use, not when the library is loaded
    return instance;
}

QStringList fieldsOf(const provider::WorkbookTable& table) {
    QStringList names;
    for (const provider::TableColumn& column : table.columns())
        names << column.name;
    return names;
}

// The file as the connection will open it (a drive letter's folder, a bare name against the current
// directory), through its links: one name for one file.
QString fileKey(const QString& file) {
    const QFileInfo info(QDir::current().absoluteFilePath(drives::hostPathOf(file)));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

OpenWorkbook::OpenWorkbook(sqlite3* db, QString connectionString)
    : db_(db)
    , connectionString_(std::move(connectionString)) {}

OpenWorkbook::~OpenWorkbook() {
    const std::lock_guard lock(registry().mutex);
    const auto it = registry().open.find({db_, connectionString_});
    if (it != registry().open.end() && it->second.expired())
        registry().open.erase(it);
}

std::shared_ptr<OpenWorkbook> OpenWorkbook::of(sqlite3* db, const ModuleArguments& args) {
    ModuleArguments found = args;
    found.file = fileKey(args.file);
    // One key for the file and the options: a table without a header row is another reading of it.
    const QString key = found.connectionString();
    Registry& known = registry();
    {
        const std::lock_guard lock(known.mutex);
        const auto it = known.open.find({db, key});
        if (it != known.open.end())
            if (auto shared = it->second.lock())
                return shared;
    }
    std::shared_ptr<OpenWorkbook> workbook(new OpenWorkbook(db, key));
    workbook->read();
    const std::lock_guard lock(known.mutex);
    known.open[{db, key}] = workbook;
    return workbook;
}

QString OpenWorkbook::fileName() const {
    return QFileInfo(connection_->filePath()).fileName();
}

// Reads the file anew; the tables already made move onto it only when their fields are the same, as SQLite
// keeps the columns they were declared with. On an error everything stays on the workbook read before.
void OpenWorkbook::read() {
    auto connection = std::make_unique<provider::WorkbookConnection>();
    connection->setLoginPrompt(false);
    connection->setConnectionString(connectionString_);
    // Marked before reading: a change made while the file is read shows at the next statement.
    const QString path = connection_ ? connection_->filePath() : QString();
    FileMark mark = files::identityOf(path);
    connection->open();
    if (path.isEmpty())
        mark = files::identityOf(connection->filePath());
    auto engine = std::make_unique<provider::SqlEngine>(
        connection->workbook(), connection->settings().firstRowHasNames(),
        provider::WorkbookFile{connection->filePath(), connection->readOnlyReason()});
    std::vector<const provider::WorkbookTable*> tables;
    for (const Attached& attached : attached_) {
        const provider::WorkbookTable* table = engine->table(attached.name);
        const QString file = QFileInfo(connection->filePath()).fileName();
        if (!table)
            throw provider::ProviderError(
                QStringLiteral("The workbook \"%1\" no longer has table %2; drop the virtual table.")
                    .arg(file, attached.name));
        if (fieldsOf(*table) != attached.fields)
            throw provider::ProviderError(
                QStringLiteral(
                    "The fields of table %1 in \"%2\" changed since the virtual table was made (now "
                    "%3); drop the virtual table and create it again.")
                    .arg(attached.name, file, fieldsOf(*table).join(QStringLiteral(", "))));
        tables.push_back(table);
    }
    for (size_t i = 0; i < attached_.size(); ++i)
        provider::rebindSheetTable(attached_[i].vtab, engine.get(), tables[i]);
    engine_ = std::move(engine);
    connection_ = std::move(connection);
    mark_ = mark;
}

void OpenWorkbook::readAgainIfChanged() {
    if (engine_->workbookChanged() || files::identityOf(connection_->filePath()) != mark_)
        read();
}

const provider::WorkbookTable& OpenWorkbook::table(const QString& name) {
    if (openCursors_ == 0 && engine_->edits().empty())
        readAgainIfChanged();
    if (const provider::WorkbookTable* table = engine_->table(name))
        return *table;
    throw provider::ProviderError(
        QStringLiteral("The workbook \"%1\" has no table %2; its tables are %3.")
            .arg(fileName(), name, connection_->tableNames().join(QStringLiteral(", "))));
}

void OpenWorkbook::attach(sqlite3_vtab* vtab, const QString& name, const provider::WorkbookTable& table) {
    attached_.push_back(Attached{vtab, name, fieldsOf(table), {}});
}

void OpenWorkbook::detach(sqlite3_vtab* vtab) {
    std::erase_if(attached_, [vtab](const Attached& attached) { return attached.vtab == vtab; });
}

void OpenWorkbook::beforeRead() {
    if (openCursors_ > 0)
        return; // another table of the same statement (or of a statement still stepping) reads these cells
    if (!engine_->edits().empty())
        throw provider::ProviderError(
            QStringLiteral(
                "\"%1\" has changes of this transaction that are written at COMMIT, and a later "
                "statement would not see them; COMMIT (or ROLLBACK) before reading its tables again.")
                .arg(fileName()));
    readAgainIfChanged();
}

void OpenWorkbook::beforeWrite() {
    if (openCursors_ == 0 && engine_->edits().empty())
        readAgainIfChanged();
}

OpenWorkbook::Attached* OpenWorkbook::attachedOf(sqlite3_vtab* vtab) {
    for (Attached& attached : attached_)
        if (attached.vtab == vtab)
            return &attached;
    return nullptr; // every table is attached while SQLite can call it
}

void OpenWorkbook::savepoint(sqlite3_vtab* vtab, int level) {
    Attached* attached = attachedOf(vtab);
    if (!attached)
        return;
    std::erase_if(attached->savepoints, [level](const Savepoint& s) { return s.level >= level; });
    attached->savepoints.push_back(
        Savepoint{level, engine_->edits().mark(), provider::pendingInsertsOf(vtab)});
}

void OpenWorkbook::release(sqlite3_vtab* vtab, int level) {
    if (Attached* attached = attachedOf(vtab))
        std::erase_if(attached->savepoints, [level](const Savepoint& s) { return s.level >= level; });
}

// A table that joined the transaction after savepoint `level` was made did nothing before it: it goes back to
// where it joined.
void OpenWorkbook::rollBackTo(sqlite3_vtab* vtab, int level) {
    Attached* attached = attachedOf(vtab);
    if (!attached || attached->savepoints.empty())
        return;
    const Savepoint* back = &attached->savepoints.front();
    for (const Savepoint& s : attached->savepoints)
        if (s.level <= level)
            back = &s;
    engine_->edits().rollBackTo(back->edits);
    provider::setPendingInserts(vtab, back->inserts);
    const int kept = back->level;
    std::erase_if(attached->savepoints, [kept](const Savepoint& s) { return s.level > kept; });
}

void OpenWorkbook::transactionEnded(sqlite3_vtab* vtab) {
    if (Attached* attached = attachedOf(vtab))
        attached->savepoints.clear();
}

} // namespace extension
