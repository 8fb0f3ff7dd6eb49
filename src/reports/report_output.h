// The output routes of the reports: choosing the volume of the single-volume listing, that
// listing on the screen with its pages, the printer with its pages and pause, the disk file.
#pragma once

#include "reports/report_lines.h"

namespace vexa::reports {

// The screen, printer and disk routes hold the ending signals (platform::HoldSignals) while they
// list: one that comes meanwhile abandons the listing at its next line (a print job is given up
// as after ESC, a report file keeps what was written), and the program ends once the route is
// over.

// The volume of the single-volume listing: the SELECT VOLUME browser, then volumeLabel from
// the name it left in browse::SelectedVolumeName (upper case, padded to 11; the name of an
// earlier choice when the browser was left with ESC). inVolume is cleared.
void ChooseReportVolume(ReportContext& context);

// The single-volume listing in a full-screen frame: the heading, 17 lines on the first page
// and 21 on each later one, "- more -" on the last row of every full page (ESC there ends the
// listing, any other key clears the window), and one key after the last line. A page filled
// by the listing's last line still shows "- more -", then the cleared window waits for a key.
void ScreenVolumeReport(ReportContext& context);

// The listing context.kind on PrinterStream in pages of at most 55 lines, each under the
// printer heading with its page number and ended by a form feed; a key pressed while printing
// pauses it. On LPT1-LPT3 nothing is sent when PrinterNotReady. Failures are shown. A slow
// printer never holds the program: while it has not taken what was sent, and at the end while
// its command reads the rest and ends, the keys pause as while printing. A report quit with
// ESC or failed hands over what was sent, then stops the printer's command (AbandonPrintJob).
void PrinterReport(ReportContext& context);

// True, after the error box with " Printer Not Ready" and a key, when the configured LPT
// printer is not ready (its BIOS status is not 90h).
bool PrinterNotReady();

// The listing context.kind into a text file named by the user: a plain name goes to the
// start-up directory, "A:NAME" to the current directory of A. CR LF line ends, the heading
// once, no page breaks, no end-of-file character. An empty name writes nothing. A failure is
// shown, and what was written before it stays in the file.
void DiskReport(ReportContext& context);

}  // namespace vexa::reports
