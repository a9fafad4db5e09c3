/*
 * Drives a LibreOffice process over UNO behind an interface shaped like Excel's Application and
 * Workbooks objects. UNO work goes through session_->call with a text saying what is being done,
 * and the file-local helpers that take a Session are called from inside such a call. The session
 * also carries the state that links the methods: showing the office marks it as handed over to the
 * user, and that mark later decides whether new workbooks are visible and how careful Quit must
 * be. Workbooks come back as Workbook objects around a detail::Document that shares the session.
 */
#include "calc/Application.h"

#include "calc/Document.h"
#include "calc/Session.h"
#include "calc/UnoText.h"
#include "drives/DrivePaths.h"

#include <QFileInfo>
#include <QUrl>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>

namespace calc {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

constexpr int32_t kTemplateWorksheet = -4167; // xlWBATWorksheet

// Collects the desktop's frames into a vector first, so callers that show windows or read models
// do not walk the office's live collection while doing so. An entry that is not a frame is
// dropped, whereas a desktop without indexed access throws.
std::vector<Reference<css::frame::XFrame>> frames(Session& session) {
    const Reference<css::container::XIndexAccess> all(session.desktop()->getFrames(), UNO_QUERY_THROW);
    std::vector<Reference<css::frame::XFrame>> out;
    const sal_Int32 n = all->getCount();
    for (sal_Int32 i = 0; i < n; ++i) {
        Reference<css::frame::XFrame> frame(all->getByIndex(i), UNO_QUERY);
        if (frame.is())
            out.push_back(frame);
    }
    return out;
}

// Shows or hides every frame; returns how many there are.
int showFrames(Session& session, bool visible) {
    int count = 0;
    for (const auto& frame : frames(session)) {
        const Reference<css::awt::XWindow> window = frame->getContainerWindow();
        // Only frames with a container window count, so the result can be 0 although frames exist;
        // Visible then treats the office as having nothing to show.
        if (window.is()) {
            window->setVisible(visible);
            ++count;
        }
    }
    return count;
}

// The factory URL makes a blank spreadsheet and "_blank" gives it a frame of its own. Hidden has
// to be passed as a load argument, because it decides whether the window appears at all during
// loading.
Reference<css::lang::XComponent> openEmptyWorkbook(Session& session, bool hidden) {
    css::uno::Sequence<css::beans::PropertyValue> args(1);
    args.getArray()[0].Name = rtl::OUString("Hidden");
    args.getArray()[0].Value <<= hidden;
    return session.desktop()->loadComponentFromURL(rtl::OUString("private:factory/scalc"),
                                                   rtl::OUString("_blank"), 0, args);
}

// Titles of the documents with unsaved changes.
QStringList modifiedDocuments(Session& session) {
    QStringList titles;
    const Reference<css::container::XEnumeration> e = session.desktop()->getComponents()->createEnumeration();
    while (e->hasMoreElements()) {
        const Reference<css::util::XModifiable> doc(e->nextElement(), UNO_QUERY);
        // Every kind of document is looked at, not just workbooks: an unsaved text document also
        // keeps Quit from ending a handed-over office. Components that cannot report a modified
        // state are passed over.
        if (!doc.is() || !doc->isModified())
            continue;
        QString title;
        const Reference<css::frame::XTitle> titled(doc, UNO_QUERY);
        if (titled.is())
            title = toQString(titled->getTitle());
        // The titles end up in the message Quit shows, where an empty one would leave a gap
        // between commas.
        titles << (title.isEmpty() ? QStringLiteral("(untitled)") : title);
    }
    return titles;
}

bool anyFrameVisible(Session& session) {
    for (const auto& frame : frames(session)) {
        // isVisible belongs to XWindow2, not to the XWindow the frame returns, hence the query. A
        // window without that interface counts as not visible.
        Reference<css::awt::XWindow2> window(frame->getContainerWindow(), UNO_QUERY);
        if (window.is() && window->isVisible())
            return true;
    }
    return false;
}

} // namespace

QString Application::Version(int32_t /*lcid*/) const {
    return session_->call(QStringLiteral("Reading the LibreOffice version"), [&] {
        const auto provider = css::configuration::theDefaultProvider::get(session_->context());
        css::uno::Sequence<Any> args(1);
        args.getArray()[0] <<= css::beans::NamedValue(rtl::OUString("nodepath"),
                                                      Any(rtl::OUString("/org.openoffice.Setup/Product")));
        const Reference<css::container::XNameAccess> product(
            provider->createInstanceWithArguments(
                rtl::OUString("com.sun.star.configuration.ConfigurationAccess"), args),
            UNO_QUERY_THROW);
        // Stays empty if the configuration value is not a string, since the extraction then leaves
        // it untouched.
        rtl::OUString version;
        product->getByName(rtl::OUString("ooSetupVersion")) >>= version;
        return toQString(version);
    });
}

void Application::Visible(int32_t /*lcid*/, bool visible) const {
    session_->call(QStringLiteral("Showing LibreOffice"), [&] {
        // An office with no document has no window to show: the user gets an empty workbook, so that what
        // is handed over can be reached (and closed) by the user.
        if (!session_->headless() && showFrames(*session_, visible) == 0 && visible)
            openEmptyWorkbook(*session_, false);
    });
    // A headless office shows nothing, so the user cannot take it over: it stays this program's to end.
    if (visible && !session_->headless())
        session_->markHandedOver();
}

bool Application::Visible() const {
    // Answers from the session's handover mark without asking the office, so windows the user
    // opened or closed are not consulted.
    return session_->handedOver();
}

void Application::Quit() const {
    session_->call(QStringLiteral("Quitting LibreOffice"), [&] {
        if (session_->handedOver()) {
            // The user has had the office: never discard what they worked on. Documents close as the user
            // would close them; one with unsaved changes, or a refusal, leaves the office running.
            const QStringList unsaved = modifiedDocuments(*session_);
            if (!unsaved.isEmpty())
                throw Error(QStringLiteral("LibreOffice was left running: it was handed over to the user and "
                                           "has unsaved changes in %1. Save or close them there.")
                                .arg(unsaved.join(QStringLiteral(", "))));
            // Starts as true so that a DisposedException, which skips the assignment, counts as
            // ended; only an explicit false from terminate is a refusal.
            bool ended = true;
            try {
                ended = session_->desktop()->terminate();
            } catch (const css::lang::DisposedException&) {
                // Gone while answering: that is what was asked.
            }
            if (!ended)
                throw Error(QStringLiteral("LibreOffice was left running: it refused to close (a document "
                                           "or the user kept it open)."));
            return;
        }
        // Nobody was given this office, so its documents go without the check for unsaved changes
        // made above.
        closeAllDocumentsWithoutSaving(session_->desktop());
        try {
            session_->desktop()->terminate();
        } catch (const css::lang::DisposedException&) {
            // The office went away while answering: that is what was asked.
        }
    });
    // Not reached when the lambda's Error leaves this method, so an office left running is not
    // marked as quit.
    session_->markQuit();
}

Workbook Workbooks::Add(const Variant& templ, int32_t /*lcid*/) const {
    // Checked before the office is contacted. A missing argument and the integer -4167 lead to the
    // same result, a workbook with one sheet.
    if (!templ.isMissing() && !(templ.is<int32_t>() && templ.as<int32_t>() == kTemplateWorksheet))
        throw Error(QStringLiteral("Workbooks.Add: only the one-worksheet template (-4167) is known"));
    return session_->call(QStringLiteral("Adding a workbook"), [&] {
        // An office the user sees shows new workbooks too; otherwise they stay hidden until it is shown.
        const bool show = !session_->headless() &&
                          (session_->handedOver() || (!session_->startedPid() && anyFrameVisible(*session_)));
        Reference<css::sheet::XSpreadsheetDocument> doc(openEmptyWorkbook(*session_, !show), UNO_QUERY_THROW);
        // One worksheet, whatever the user's setting for new documents says.
        const Reference<css::sheet::XSpreadsheets> sheets = doc->getSheets();
        const Reference<css::container::XIndexAccess> indexed(sheets, UNO_QUERY_THROW);
        const css::uno::Sequence<rtl::OUString> names = sheets->getElementNames();
        // Starts at 1 to keep the first sheet, as a spreadsheet document cannot be without one.
        // The names were copied beforehand, so removals do not shift them: with three sheets,
        // names[1] and names[2] go.
        for (sal_Int32 i = 1; i < names.getLength(); ++i)
            sheets->removeByName(names[i]);
        return Workbook(std::make_shared<detail::Document>(session_, doc));
    });
}

Workbook Workbooks::Open(const QString& filename, OpenAs how) const {
    // The caller's name is turned into a host path first. A folder fails the isFile test just as a
    // missing file does.
    const QFileInfo file(drives::hostPathOf(filename));
    if (!file.isFile())
        throw Error(
            QStringLiteral("Workbooks.Open: there is no workbook file %1").arg(file.absoluteFilePath()));
    return session_->call(QStringLiteral("Opening the workbook %1").arg(file.absoluteFilePath()), [&] {
        const bool show = !session_->headless() &&
                          (session_->handedOver() || (!session_->startedPid() && anyFrameVisible(*session_)));
        css::uno::Sequence<css::beans::PropertyValue> args(2);
        args.getArray()[0].Name = rtl::OUString("Hidden");
        args.getArray()[0].Value <<= !show;
        args.getArray()[1].Name = rtl::OUString("AsTemplate");
        // The comparison binds tighter than <<=, so a bool is stored. When true, LibreOffice opens
        // an untitled copy based on the file instead of the file itself.
        args.getArray()[1].Value <<= how == OpenAs::NewWorkbook;
        // The office expects a URL, with special characters escaped: a space in the name becomes
        // %20. The path is absolute because the office is a separate process with its own working
        // directory.
        const QString url = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
        const Reference<css::lang::XComponent> loaded =
            session_->desktop()->loadComponentFromURL(toOUString(url), rtl::OUString("_blank"), 0, args);
        // Also empty when loading returned nothing; the closeable below is then empty too, and
        // only the Error remains.
        Reference<css::sheet::XSpreadsheetDocument> doc(loaded, UNO_QUERY);
        if (!doc.is()) {
            // Another kind of document (a text file opens as one): not left open behind the caller's back.
            Reference<css::util::XCloseable> closeable(loaded, UNO_QUERY);
            // Passing true hands ownership to whoever objects to the close, who must then close
            // the document later.
            if (closeable.is())
                closeable->close(true);
            throw Error(QStringLiteral("Workbooks.Open: LibreOffice could not open %1 as a workbook")
                            .arg(file.absoluteFilePath()));
        }
        return Workbook(std::make_shared<detail::Document>(session_, doc));
    });
}

std::vector<Workbook> Workbooks::all(const QString& what) const {
    return session_->call(what, [&] {
        std::vector<Workbook> books;
        for (const auto& frame : frames(*session_)) {
            const Reference<css::frame::XController> controller = frame->getController();
            // A frame without a controller shows no document. Frames holding other kinds of
            // document fall out at the query below, so neither takes up a number in Item or Count.
            if (!controller.is())
                continue;
            Reference<css::sheet::XSpreadsheetDocument> doc(controller->getModel(), UNO_QUERY);
            if (doc.is())
                books.emplace_back(std::make_shared<detail::Document>(session_, doc));
        }
        return books;
    });
}

// Numbers start at 1 and follow the order of the office's frames at the time of the call, so a
// workbook's number can change when another closes. A double is cut, not rounded: 2.9 takes
// workbook 2.
Workbook Workbooks::Item(const Variant& index) const {
    int32_t i = 0;
    if (index.is<int32_t>())
        i = index.as<int32_t>();
    else if (index.is<double>())
        i = static_cast<int32_t>(index.as<double>());
    else
        throw Error(
            QStringLiteral("Workbooks.Item: the index must be a number, not %1").arg(index.typeName()));
    const auto books = all(QStringLiteral("Taking workbook %1").arg(i));
    // Tested against the same list that is indexed below, so the bounds hold for it; with no
    // workbook open, every index is refused.
    if (i < 1 || i > static_cast<int32_t>(books.size()))
        throw Error(QStringLiteral("Workbooks.Item: there is no workbook %1; %2 workbook(s) are open")
                        .arg(i)
                        .arg(books.size()));
    return books[static_cast<size_t>(i - 1)];
}

int32_t Workbooks::Count() const {
    return static_cast<int32_t>(all(QStringLiteral("Counting the open workbooks")).size());
}

} // namespace calc
