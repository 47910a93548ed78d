/*
 * Runs the set-up window's Start as a fixed sequence: a list without rows ends it with a warning,
 * and otherwise the start comment and then the target dialog are shown. Only the dialog's "OK" tag
 * leads on to storing the period and the last data file in the ini file, making the sampler and
 * showing the run window modally until it closes.
 */
#include "ui/acquisition/acqstart.h"

#include "core/globals.h"
#include "core/ini.h"
#include "core/seams.h"
#include "ui/acquisition/frmacqcomment.h"
#include "ui/acquisition/frmsampling.h"
#include "ui/acquisition/frmselecttargets.h"

namespace tarvo {

AcqStartOutcome RunAcquisitionStart(const AcqStartRequest &request)
{
    if (request.layout.rowNames.isEmpty()) {
        MsgBox(QStringLiteral("No values!"), MsgIcon::Warning);
        return AcqStartOutcome::NoValues;
    }
    // The comment's result is not checked: Cancel only leaves the start comment empty, and the
    // start goes on.
    AskAcqComment(false, request.parent);

    QString tag;
    {
        frmSelectTargets targets(request.parent);
        targets.ShowModal();
        tag = targets.Tag;
    }
    if (tag != QLatin1String("OK") || !request.makeSampler)
        return AcqStartOutcome::Cancelled;

    const QString ini = IniFilePath();
    WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("Frequency"), QString::number(request.periodSeconds),
                   ini);
    WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("LastFile"), LastAcqFile, ini);

    const std::unique_ptr<AcqSampler> sampler = request.makeSampler();
    if (!sampler)
        return AcqStartOutcome::Cancelled;
    AcqRunSettings settings =
        AcqRunSettingsFromState(request.periodSeconds, request.refresh, request.presentMask, request.layout);
    // Without a drain in the request, the settings keep whatever drain AcqRunSettingsFromState
    // gave them.
    if (request.drainLink)
        settings.drainLink = request.drainLink;
    frmSampling run(*sampler, std::move(settings), request.parent);
    run.ShowModal();
    return AcqStartOutcome::Ran;
}

} // namespace tarvo
