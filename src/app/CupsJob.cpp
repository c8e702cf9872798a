#include "CupsJob.h"

#include "Printing.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cups/cups.h>
#include <memory>
#include <optional>
#include <thread>

namespace tavrix {

namespace {

struct TIppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using TIppPtr = std::unique_ptr<ipp_t, TIppDeleter>;

QString CupsReason() {
    return QString::fromUtf8(cupsLastErrorString());
}

[[noreturn]] void Fail(const QString& text) {
    throw EPrinter(text.toStdString());
}

// What CUPS says about a job or a printer besides its state.
struct TStateWords {
    QStringList Reasons;
    QString Message; // what the printer's filters and backend last said
};

struct TJobState : TStateWords {
    ipp_jstate_t State = IPP_JSTATE_PENDING;
};

struct TPrinterState : TStateWords {
    bool Stopped = false;
};

// Sends a request asking for the three attributes given (a state, its reasons and its
// message); nothing when the scheduler does not answer or refuses.
TIppPtr Ask(ipp_t* request, const char* const (&wanted)[3]) {
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    TIppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (response && ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        response.reset();
    return response;
}

void ReadWords(ipp_t* response, const char* const (&wanted)[3], TStateWords& words) {
    if (ipp_attribute_t* reasons = ippFindAttribute(response, wanted[1], IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(reasons); ++i)
            words.Reasons << QString::fromUtf8(ippGetString(reasons, i, nullptr));
    if (ipp_attribute_t* message = ippFindAttribute(response, wanted[2], IPP_TAG_TEXT))
        words.Message = QString::fromUtf8(ippGetString(message, 0, nullptr)).trimmed();
}

// The job's state, or nothing when the scheduler will not tell.
std::optional<TJobState> QueryJob(int jobId) {
    char uri[64];
    std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", jobId);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons",
                                         "job-printer-state-message"};
    const TIppPtr response = Ask(request, wanted);
    if (!response) return std::nullopt;
    ipp_attribute_t* state = ippFindAttribute(response.get(), wanted[0], IPP_TAG_ENUM);
    if (!state) return std::nullopt;
    TJobState job;
    job.State = ipp_jstate_t(ippGetInteger(state, 0));
    ReadWords(response.get(), wanted, job);
    return job;
}

// Whether the queue is stopped, and why; a queue that will not say counts as running.
TPrinterState QueryPrinter(const QString& queue) {
    const QByteArray uri = QByteArrayLiteral("ipp://localhost/printers/") + queue.toUtf8();
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                         "printer-state-message"};
    const TIppPtr response = Ask(request, wanted);
    TPrinterState printer;
    if (!response) return printer;
    ipp_attribute_t* state = ippFindAttribute(response.get(), wanted[0], IPP_TAG_ENUM);
    printer.Stopped = state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
    ReadWords(response.get(), wanted, printer);
    return printer;
}

// What CUPS says about a job or a printer: its message and its reasons.
QString Why(const TStateWords& state) {
    const QString reasons = state.Reasons.join(QStringLiteral(", "));
    if (state.Message.isEmpty()) return reasons;
    if (reasons.isEmpty()) return state.Message;
    return state.Message + QStringLiteral(" (") + reasons + QStringLiteral(")");
}

} // namespace

int SubmitToCups(const QString& queue, const QString& pdfPath) {
    const QByteArray name = queue.toUtf8();
    const QByteArray file = QFile::encodeName(pdfPath);
    // The queue's defaults and the user's own choices for it, as lp would send them.
    int optionCount = 0;
    cups_option_t* options = nullptr;
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr)) {
        for (int i = 0; i < dest->num_options; ++i)
            optionCount =
                cupsAddOption(dest->options[i].name, dest->options[i].value, optionCount, &options);
        cupsFreeDests(1, dest);
    }
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.constData(), file.constData(), "",
                                   optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job == 0)
        Fail(QStringLiteral("Принтер «%1» не принял задание: %2").arg(queue, CupsReason()));
    return job;
}

void CheckCupsJob(const QString& queue, int jobId, std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (StopRequested()) {
            // "Отмена" means no page: the job goes, whatever the printer has of it.
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), jobId, 0);
            throw ECancelled();
        }
        const std::optional<TJobState> job = QueryJob(jobId);
        // The scheduler took the job; if it will not say more, there is nothing to report.
        if (!job) return;
        switch (job->State) {
        case IPP_JSTATE_COMPLETED:
            return;
        case IPP_JSTATE_ABORTED:
        case IPP_JSTATE_CANCELED:
            Fail(QStringLiteral("Принтер «%1» не напечатал задание: %2").arg(queue, Why(*job)));
        default:
            break;
        }
        // A stopped queue keeps the job waiting, often with nothing said on the job itself.
        if (job->State != IPP_JSTATE_PROCESSING) {
            const TPrinterState printer = QueryPrinter(queue);
            if (printer.Stopped || job->State == IPP_JSTATE_STOPPED)
                Fail(QStringLiteral("Принтер «%1» остановлен, задание ждёт в очереди: %2")
                         .arg(queue, printer.Stopped ? Why(printer) : Why(*job)));
        }
        if (std::chrono::steady_clock::now() >= giveUp) return;
        // Short naps, so that a stop is heard at once.
        for (int nap = 0; nap < 5 && !StopRequested(); ++nap)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace tavrix
