// What each opcode does, as the reference for product makers tells it
// (`ostrel reference`): the last column of the opcode table
// (opcode_table.cpp), one entry a row, named by the mnemonic. The table
// checks at compile time that each entry names every operand of its row.
#pragma once

#include "script/opcodes.h"

namespace ostrel::script::opdoc {

// The twelve flag comparisons: they set nothing, but their length must be
// decoded.
inline constexpr OpcodeDoc kFlagCompare{"flags: a word nothing reads | a: the first value | b: the second",
                                        "Compares a with b and changes nothing: no opcode reads the outcome. "
                                        "Scripts may hold it; it does nothing.",
                                        "", ""};
// The four strings are, in order, the operands split by " | ", the effect, the value the result
// variable receives, and which thread waits and for how long. An empty one means there is nothing
// to tell. The table's check wants the second filled in and the first to name as many operands as
// the row has letters, here two for "vl"; it does not look at the last two.
inline constexpr OpcodeDoc SetVar{"d: the variable | v: the value", "Stores v in variable d.", "v", ""};
// Both ends are included: first 3 and last 5 write variables 3, 4 and 5, while first 5 and last 3
// write none.
inline constexpr OpcodeDoc FillVars{
    "first: the first variable | last: the last variable | v: the value",
    "Stores v in every variable from first to last. Nothing happens when first is above last; numbers past "
    "the script's variable count are not written.",
    "v, in each of them", ""};
inline constexpr OpcodeDoc EndScript{
    "",
    "Ends the menu, from whichever thread runs it: no thread executes another instruction, and the window is "
    "asked to close (it refuses while an uninstall runs, and asks before stopping an install).",
    "", ""};
// The table gives this row alone Flow::Stay: the thread never falls through to the next
// instruction. A thread that owns no region with a click address waits here until the menu ends.
inline constexpr OpcodeDoc Halt{
    "",
    "Stays on this instruction until a press on one of the thread's regions sends the thread to the region's "
    "click address (AddRegion), or the menu ends. The usual end of a menu's set-up.",
    "", "the thread that runs it, until a click redirects it"};
// Because ms is read as unsigned, a negative value is a very long wait, not a skipped one.
inline constexpr OpcodeDoc Wait{
    "ms: the time, in milliseconds (taken as unsigned)",
    "Waits ms milliseconds, at least the system timer's finest period; the other threads go on.", "",
    "the thread that runs it, for ms milliseconds"};
inline constexpr OpcodeDoc Jump{"target: where to go on", "Goes on at target.", "", ""};
// The address is for the new thread; the row itself has Flow::Next, since the starter carries on
// below. As the variables are shared, a value stored before Spawn is a way to hand the new thread
// its arguments.
inline constexpr OpcodeDoc Spawn{
    "id: the new thread's id, 0..255 | entry: where it starts",
    "Starts a new script thread at entry and goes on at once. The thread shares the variables and the layers "
    "and ends at StopThread. Threads of one id share one flag of pending layer changes, so give threads that "
    "run at the same time ids of their own. When no thread can be started after a second try, a message box "
    "says so and the script goes on.",
    "", "the thread that runs it, while the thread of an earlier Spawn has not yet started"};
// The operand has no effect but must still be named, because the row has one letter and the check
// counts names against letters.
inline constexpr OpcodeDoc PauseId{"id: not used", "Sleeps 50 ms.", "", "the thread that runs it, for 50 ms"};
inline constexpr OpcodeDoc StopThread{
    "",
    "Ends the thread that runs it: a thread started by Spawn, or a region's enter or leave handler (each "
    "must end with it). In the main thread it does nothing.",
    "", ""};
// Calls nest: after Call A and, inside A, Call B, the first Return comes back into A and the
// second to the instruction after Call A.
inline constexpr OpcodeDoc Call{"target: the subroutine",
                                "Goes on at target; the next Return of this thread comes back after this "
                                "instruction. Each thread has a call stack of its own.",
                                "", ""};
// The target comes from the thread's stack, so the row has no operand letters, and Flow::Return is
// left out of the table's rule that a jump takes an address.
inline constexpr OpcodeDoc Return{
    "", "Goes back after this thread's latest Call; with no Call pending it does nothing.", "", ""};
// A new picture starts with its whole area shown, so a SetSourceRect meant for it goes after this
// instruction. On a shown layer the old and the new picture exist side by side until the
// publication: SetPosition and MoveTo then act on the new one, MoveFrontTo on the old one. The two
// failures differ in weight, as only a missing picture ends the program.
inline constexpr OpcodeDoc LoadPicture{
    "layer: the layer, 0..254 (255: the instruction does nothing) | picture: a BMP file in setup_res | mask: "
    "a BMP file in setup_res of the picture's size, whose brightness is the picture's opacity (white opaque, "
    "black transparent); \"\" for none",
    "Loads the picture into the layer, all of it shown. A hidden layer takes it at once; a shown one keeps "
    "its old picture on screen until the next publication (through the transition given to the change, if "
    "any). Running the same instruction again loads nothing but stops a transition of the layer. A picture "
    "that does not load ends the program after the message \"画像ファイルが存在しません。\"; a mask that "
    "does not load leaves the picture without one.",
    "", ""};
inline constexpr OpcodeDoc SetPosition{
    "layer: the layer, 0..254 (255: the instruction does nothing) | x: the left edge, in window pixels | y: "
    "the top edge",
    "Places the layer (the incoming picture, while a new one waits to be shown) with its top-left corner at "
    "(x, y). Only a change marks the layer for the next commit.",
    "", ""};
// The numbers are edges, not a size: a part 100 wide and 50 high that starts at (20, 10) is 20,
// 10, 120, 60. StartFrames moves this same rectangle, so set it before the animation starts.
inline constexpr OpcodeDoc SetSourceRect{
    "layer: the layer, 0..254 (255: the instruction does nothing) | left: the part of the picture shown, in "
    "picture pixels | top | right | bottom",
    "Shows only the rectangle (left, top)-(right, bottom) of the layer's picture, at the layer's position. "
    "With a frame list set up (AddFrameDelay), it is also the first frame.",
    "", ""};
inline constexpr OpcodeDoc SetVisible{
    "layer: the layer, 0..254 (255: the instruction does nothing) | v: 1 shown, 0 hidden",
    "Shows or hides the layer at the next publication (Commit). Layer 0 is always shown.", "", ""};
// Seven names for the letters "ssssaaa". The three addresses are for later events, so the row has
// Flow::Next. The enter and leave code get new threads, while click moves the owning thread
// itself. Unlike SetSourceRect this takes a size: 20, 10, 100, 50 covers (20, 10)-(120, 60).
inline constexpr OpcodeDoc AddRegion{
    "x: the region's left edge, in window pixels | y: its top edge | width: its width (0: never entered) | "
    "height: its height | enter: code to run when the pointer enters, or `none` | leave: code to run when it "
    "leaves, or `none` | click: where this thread goes on after a press inside, or `none`",
    "Adds a hot region owned by the thread that runs it; the table holds 255 until ClearRegions. The enter "
    "and leave code run as threads of their own and end with StopThread; a press of the left button inside "
    "the region sends the owning thread (usually on Halt) to click. Keep regions apart: where they overlap, "
    "which one takes the pointer is not fixed. Adding a region resumes tracking (SuspendPointer).",
    "", ""};
// Regions add up, so a script that shows a new page clears the old ones first; otherwise they
// would still react and count toward the 255.
inline constexpr OpcodeDoc ClearRegions{"", "Removes every region.", "", ""};
// Since AddRegion resumes tracking too, a script that rebuilds its regions while suspended has the
// pointer back at the first AddRegion, before the others are in place.
inline constexpr OpcodeDoc SuspendPointer{
    "",
    "Stops pointer tracking: the hovered region runs its leave code, then no region reacts and presses are "
    "dropped until ResumePointer or AddRegion.",
    "", "the thread that runs it, for 100 ms"};
inline constexpr OpcodeDoc ResumePointer{"", "Resumes pointer tracking.", "",
                                         "the thread that runs it, for 100 ms"};
// This only chooses; InstallRun does the work after a 1. Because d can stay unchanged, set it to 0
// beforehand, or a 1 left from an earlier choice would look like a new one.
inline constexpr OpcodeDoc InstallMenu{
    "d: the variable that receives the result",
    "Opens the install menu: the folder and the kind of install (normal, full, custom; an additional install "
    "when something is installed already), its summary or selection list, the checks of room and drive, and "
    "a request for the installer's disc.",
    "1 when an install is chosen and InstallRun may follow, 0 when not; unchanged when another thread is in "
    "InstallMenu",
    "the thread that runs it, while the dialogs are open"};
// Its thread is held for the whole install, so a progress display or a StopPrompt has to run on
// another thread. A 0 does not tell a stop from a failure; StopPrompt's own result does.
inline constexpr OpcodeDoc InstallRun{
    "d: the variable that receives the result",
    "Runs the install InstallMenu chose: registers the titles, copies them disc by disc with prompts to "
    "change discs, logs each file in the title's install.log, offers the DirectX setup, asks for the game "
    "disc and shows InstallMsg. StopPrompt on another thread can stop it.",
    "1 when installed, 0 when not (stopped, failed or nothing chosen); unchanged when another thread runs "
    "InstallRun",
    "the thread that runs it, for the whole install"};
inline constexpr OpcodeDoc StartTitle{
    "title: the title's index, 0 .. InstNo_COUNT - 1",
    "Asks for the installer's disc when it is missing, starts EXE_NAME in the title's install folder and "
    "closes the menu. An index past the titles does nothing, and so does every later StartTitle; a program "
    "that cannot be started gets a message box, and the menu stays.",
    "", "the thread that runs it, while the disc is asked for"};
inline constexpr OpcodeDoc ShowDocument{"",
                                        "Asks for the installer's disc when it is missing, then opens "
                                        "DOCUMENT (a text file in setup_res) in the system's text viewer.",
                                        "", "the thread that runs it, while the disc is asked for"};
inline constexpr OpcodeDoc UninstallMenu{
    "d: the variable that receives the result",
    "Asks UnInstallMsg_1 when it is set (No stores 0), then opens the uninstall selection: which titles, or "
    "only their voice or music, and whether save files stay.",
    "1 when an uninstall is chosen and UninstallRun may follow, 0 when not; unchanged when another thread is "
    "in UninstallMenu",
    "the thread that runs it, while the dialogs are open"};
// There is no result variable. Another thread can follow the removal through GetUninstalling and
// GetUninstallPercent, which report on RollbackRun as well.
inline constexpr OpcodeDoc UninstallRun{
    "",
    "Asks for the installer's disc when it is missing, then removes what UninstallMenu chose, file by file "
    "from the titles' install.log, and shows UnInstallMsg_2. The window refuses to close meanwhile.",
    "", "the thread that runs it, for the whole uninstall"};
inline constexpr OpcodeDoc RollbackRun{
    "", "After StopPrompt stopped an install: waits 500 ms, then removes what the stopped install copied.",
    "", "the thread that runs it, for the whole removal"};
// It cannot run on the thread that is in InstallRun, which is held there. To tell the untouched
// case from the other two, store some other value in d first, such as 2: a 2 afterwards means that
// there was nothing to stop.
inline constexpr OpcodeDoc StopPrompt{
    "d: the variable that receives the result",
    "While an install runs on another thread: pauses it and asks InstallStopMsg (when it is set); on Yes, or "
    "without a question, stops it. Nothing happens when no install runs.",
    "1 when the install was stopped (RollbackRun should follow), 0 when it goes on; unchanged when no "
    "install runs",
    "the thread that runs it, while the question is up and the copy stops"};
// Neither this row nor AskGameDisc has a variable operand, so after a No the script goes on as it
// does after finding the disc and has no value to test.
inline constexpr OpcodeDoc AskTitleDisc{
    "title: the title's index",
    "Asks for the disc whose mark begins with the title's section name (InstNo_n), until it is in the drive "
    "or the user answers No. An index without InstNo_n does nothing.",
    "", "the thread that runs it, while the disc is asked for"};
// Say thread 1 changes layer 1 and thread 2 changes layer 2. If thread 1 commits first, nothing
// shows yet; thread 2's Commit then brings both to the screen. So a thread that changes layers
// must reach a Commit of its own, or it holds back the changes of the others. Threads of one id
// share their pending flag (Spawn) and count as one here.
inline constexpr OpcodeDoc Commit{
    "",
    "Publishes this thread's layer changes. While another thread still has changes of its own, this thread "
    "goes on and that thread's Commit publishes both: the changes of several threads reach the screen in one "
    "frame. The renderer draws nothing new until a commit, except for running animations.",
    "", ""};
// The order is change, Fade, Commit. Before the change there is nothing to fade, and after the
// Commit the change has already been published without a transition.
inline constexpr OpcodeDoc Fade{
    "layer: the layer, 0..254 (255: the instruction does nothing) | ms: the duration, in milliseconds | "
    "blend: 0 every pixel alike, 1 dark pixels of the new picture first, 2 bright ones first",
    "Gives the layer's change since the last commit (a new picture, or a show or hide) a cross-fade of ms "
    "milliseconds; put it between the change and its Commit. A layer without such a change stays as it is.",
    "", ""};
// The order picture sets the timing and is not shown itself: a ramp from white at the left to
// black at the right uncovers the change from left to right.
inline constexpr OpcodeDoc MaskWipe{
    "layer: the layer, 0..254 (255: the instruction does nothing) | order: a BMP file in setup_res of the "
    "window's size | ms: the duration, in milliseconds | blend: as for Fade",
    "As Fade, but the change appears pixel by pixel in the order of the order picture's brightness, bright "
    "pixels first. An order that does not load shows the change without a transition.",
    "", ""};
// With the same ramp, white at the left and black at the right, the change runs from right to
// left, so one order picture serves both directions.
inline constexpr OpcodeDoc InvertedMaskWipe{
    "layer: the layer, 0..254 (255: the instruction does nothing) | order: a BMP file in setup_res of the "
    "window's size | ms: the duration, in milliseconds | blend: as for Fade",
    "As MaskWipe, dark pixels of the order first.", "", ""};
// With ms 600 and a target 100 pixels away along one axis, the slide takes about 500 ms, or 5 ms a
// step. The script goes on meanwhile, so it has to Wait about as long if it needs the layer in
// place.
inline constexpr OpcodeDoc MoveTo{
    "layer: the layer, 0..254 (255: the instruction does nothing) | ms: the duration, in milliseconds | x: "
    "the target's left edge | y: its top edge",
    "Slides the layer to (x, y) on a thread of its own, one pixel per step, in about ms - 100 milliseconds "
    "(at full speed for 100 or less). While a new picture waits to be shown, that picture moves. A hidden "
    "layer does not move.",
    "", ""};
// Used together with MoveTo, it lets the old picture slide out while the new one slides in.
inline constexpr OpcodeDoc MoveFrontTo{
    "layer: the layer, 0..254 (255: the instruction does nothing) | ms: the duration, in milliseconds | x: "
    "the target's left edge | y: its top edge",
    "As MoveTo for the picture still shown while a new one waits to replace it; without a waiting picture "
    "nothing moves.",
    "", ""};
// One instruction adds one frame, so four frames take four of these before StartFrames. With ticks
// 5 a frame stays for 50 ms.
inline constexpr OpcodeDoc AddFrameDelay{
    "layer: the layer, 0..254 (255: the instruction does nothing) | ticks: how long the frame stays, in "
    "units of 10 ms",
    "Appends a frame to the layer's frame list (256 at most); frame k stays for its ticks.", "", ""};
// The frames stand side by side in one row of the picture: with the rectangle (0, 0)-(32, 48) and
// step 32, frame 2 shows (64, 0)-(96, 48). Play once clears the list, so playing it again needs
// the AddFrameDelay instructions again. To go on after a stop use SetFrameMode, since a second
// StartFrames adds a second thread to the layer.
inline constexpr OpcodeDoc StartFrames{
    "layer: the layer, 0..254 (255: the instruction does nothing) | step: pixels from one frame to the next, "
    "to the right | height: the frames' height | mode: 0 stopped, 1 play once, 2 loop",
    "Plays the frame list on a thread of its own: frame k shows the source rectangle (without one, (0, "
    "0)-(step, height)) moved right by k times step. Play once stays on the last frame and clears the list. "
    "Each StartFrames starts another thread, also while one plays.",
    "", ""};
// Clearing moves only the place of writing: after five frames, a clear and two new frames, frames
// 2 to 4 still have their old delays.
inline constexpr OpcodeDoc SetFrameMode{
    "layer: the layer, 0..254 (255: the instruction does nothing) | mode: 0 stop, 1 play once, 2 loop, 3 "
    "clear",
    "Changes the mode of the layer's frame animation: 0 stops it on its frame, 1 or 2 on a stopped one "
    "starts it again, 3 clears it (later AddFrameDelays write the list from its start; delays after them "
    "stay).",
    "", ""};
// It has no layer operand and takes in what has changed so far, so it belongs after the last
// change and before the Commit.
inline constexpr OpcodeDoc FadeAll{"ms: the duration, in milliseconds | blend: as for Fade",
                                   "Fade for every layer changed since the last commit.", "", ""};
inline constexpr OpcodeDoc MaskWipeAll{
    "order: a BMP file in setup_res of the window's size | ms: the duration, in milliseconds | blend: as for "
    "Fade",
    "MaskWipe for every layer changed since the last commit; nothing when the order does not load.", "", ""};
inline constexpr OpcodeDoc InvertedMaskWipeAll{
    "order: a BMP file in setup_res of the window's size | ms: the duration, in milliseconds | blend: as for "
    "Fade",
    "InvertedMaskWipe for every layer changed since the last commit; nothing when the order does not load.",
    "", ""};
// The arithmetic opcodes write back into their first operand, so the old value of d is lost.
// 2147483647 plus 1 wraps to -2147483648.
inline constexpr OpcodeDoc AddVar{"d: the variable | v: the value", "Adds v to d (32 bits, wrapping).",
                                  "d + v", ""};
inline constexpr OpcodeDoc SubVar{"d: the variable | v: the value", "Subtracts v from d (32 bits, wrapping).",
                                  "d - v", ""};
inline constexpr OpcodeDoc MulVar{"d: the variable | v: the value",
                                  "Multiplies d by v (the low 32 bits of the signed product).", "d * v", ""};
// -7 / 2 gives -3, not -4. The two special cases are those that C++ leaves undefined for a signed
// division, so they have to be caught before dividing.
inline constexpr OpcodeDoc DivVar{"d: the variable | v: the divisor",
                                  "Divides d by v, signed, truncated toward zero. A divisor of 0 leaves d as "
                                  "it is; -2147483648 / -1 gives -2147483648.",
                                  "d / v", ""};
// -7 with divisor 3 gives -1, and 7 with divisor -3 gives 1, which fits DivVar's quotient:
// quotient times v plus remainder is d. A script that needs both must copy d first, as each
// instruction overwrites it.
inline constexpr OpcodeDoc ModVar{
    "d: the variable | v: the divisor",
    "The remainder of d / v, with the sign of d. A divisor of 0 leaves d as it is.", "the remainder", ""};
// The conditional jumps carry both values themselves and depend on no flag, so no comparison has
// to run before them. The table gives them Flow::Branch, as they have two ways on where Jump has
// one.
inline constexpr OpcodeDoc JumpIfEq{"a: the first value | b: the second | target: where to go on",
                                    "Goes on at target when a = b, else with the next instruction.", "", ""};
inline constexpr OpcodeDoc JumpIfNe{"a: the first value | b: the second | target: where to go on",
                                    "Goes on at target when a is not b, else with the next instruction.", "",
                                    ""};
inline constexpr OpcodeDoc JumpIfLt{"a: the first value | b: the second | target: where to go on",
                                    "Goes on at target when a < b (signed), else with the next instruction.",
                                    "", ""};
inline constexpr OpcodeDoc JumpIfLe{"a: the first value | b: the second | target: where to go on",
                                    "Goes on at target when a <= b (signed), else with the next instruction.",
                                    "", ""};
inline constexpr OpcodeDoc JumpIfGt{"a: the first value | b: the second | target: where to go on",
                                    "Goes on at target when a > b (signed), else with the next instruction.",
                                    "", ""};
inline constexpr OpcodeDoc JumpIfGe{"a: the first value | b: the second | target: where to go on",
                                    "Goes on at target when a >= b (signed), else with the next instruction.",
                                    "", ""};
inline constexpr OpcodeDoc AskGameDisc{"",
                                       "When anything is installed, asks for the disc named GameDiscName "
                                       "until it is in the drive or the user answers No.",
                                       "", "the thread that runs it, while the disc is asked for"};
// The numbers do not rise with the amount installed: 1 is everything and 2 only a part. Test for
// above 0 to learn whether anything is there. Files removed by other means show only after the
// next scan.
inline constexpr OpcodeDoc GetInstalledState{
    "d: the variable that receives the result",
    "Reads what is installed, as the last scan found it (at start, and after each install and uninstall).",
    "0 nothing, 1 every title, 2 some", ""};
// The values are not in the order of events: an install goes from 0 to 2, then 1, then back to 0.
// Test for non-zero to cover the whole span and for 1 to know that it runs.
inline constexpr OpcodeDoc GetInstallBusy{
    "d: the variable that receives the result", "Reads whether an install is under way.",
    "0 none, 2 chosen in InstallMenu and not yet started, 1 while it runs", ""};
// It is 1 before UninstallRun or RollbackRun begins, so a display thread started between the
// choice and the removal does not read 0 and stop too early.
inline constexpr OpcodeDoc GetUninstalling{
    "d: the variable that receives the result",
    "Reads whether an uninstall or a rollback is pending or runs.",
    "1 from a chosen uninstall (or a stopped install) until its removal ends, else 0", ""};
inline constexpr OpcodeDoc GetOverallPercent{"d: the variable that receives the result",
                                             "Reads the progress of the whole install, over all titles.",
                                             "0..100", ""};
inline constexpr OpcodeDoc GetTitlePercent{"d: the variable that receives the result",
                                           "Reads the progress of the title being copied.", "0..100", ""};
inline constexpr OpcodeDoc GetFilePercent{"d: the variable that receives the result",
                                          "Reads the progress of the file being copied.", "0..100", ""};
// A 0 is no sign that nothing runs, since it also stands for a total not yet known;
// GetUninstalling answers that question.
inline constexpr OpcodeDoc GetUninstallPercent{"d: the variable that receives the result",
                                               "Reads the progress of the uninstall or rollback.",
                                               "0..100 (0 before its total is known)", ""};
// With k 301 and the install half done, 150.5 is cut to 150. Because of the cut the bar reaches k
// only when the progress is complete.
inline constexpr OpcodeDoc GetOverallScaled{
    "d: the variable that receives the result | k: the value of a full bar",
    "The progress of the whole install, scaled to k: a bar k pixels long.",
    "the progress times k, truncated: 0..k", ""};
inline constexpr OpcodeDoc GetTitleScaled{
    "d: the variable that receives the result | k: the value of a full bar",
    "The progress of the title being copied, scaled to k.", "the progress times k, truncated: 0..k", ""};
inline constexpr OpcodeDoc GetFileScaled{
    "d: the variable that receives the result | k: the value of a full bar",
    "The progress of the file being copied, scaled to k.", "the progress times k, truncated: 0..k", ""};
inline constexpr OpcodeDoc GetUninstallScaled{
    "d: the variable that receives the result | k: the value of a full bar",
    "The progress of the uninstall or rollback, scaled to k.",
    "the progress times k, truncated: 0..k (0 before its total is known)", ""};
inline constexpr OpcodeDoc GetTitleIndex{"d: the variable that receives the result",
                                         "Reads which title the install copies.",
                                         "its index, 0 .. InstNo_COUNT - 1", ""};
// The 0 for an index past the titles lets a menu ask for a fixed number of places without knowing
// how many titles there are.
inline constexpr OpcodeDoc GetTitleInstalled{
    "d: the variable that receives the result | title: the title's index, 0 .. InstNo_COUNT - 1",
    "Reads whether the title's game is installed, from its mark in the registry (read only when something is "
    "installed at all). A menu shows by it which titles can be played.",
    "1 installed, 0 not (0 too for an index past the titles)", ""};
// The operands are those of ShowText up to blue; a switch stands where ShowText has its text,
// because the text is worked out here. 3725 seconds left show as 1：02：05.
inline constexpr OpcodeDoc ShowTimeLeft{
    "layer: the layer, 0..254 (255: the instruction does nothing) | font: the font slot, 0..254 (255: "
    "nothing) | w: the picture's width in pixels | h: its height (a negative size: nothing) | soften: 0 "
    "sharp edges, 5 or 9 softened | red: the text colour | green | blue | zero: 1 shows 0:00:00",
    "Draws the install's estimated time left as \"  H：MM：SS\" into the layer, as ShowText does; drawn "
    "again only when the value changes, and at the start of each install.",
    "", ""};
// With (0, 0)-(16, 24) as the cell of digit 0, digit 7 comes from (112, 0)-(128, 24), and the
// strip needs a width of 160. The operand digits is a minimum, not a limit: at 3, the value 42
// gets one blank and two digits, and 12345 takes five positions and a wider picture. A negative
// value appears as a large number.
inline constexpr OpcodeDoc ShowNumber{
    "layer: the layer, 0..254 (255: the instruction does nothing) | strip: the overlay holding the digits, "
    "0..254 (255: nothing) | left: the cell of digit 0 in the strip; 1 to 9 follow it to the right, each as "
    "wide | top | right | bottom | digits: at least this many positions | value: the number, drawn as "
    "unsigned decimal",
    "Builds the layer's picture from the strip's digits, right-aligned in as many positions as the value has "
    "digits, at least digits; leading positions are blank (transparent when the strip has a mask). Nothing "
    "happens when the operands are those of the last ShowNumber on the layer, or when the overlay holds no "
    "picture.",
    "", ""};
// Overlays are numbered apart from layers, so overlay 3 and layer 3 are unrelated. Load the strip
// before the first ShowNumber that names it.
inline constexpr OpcodeDoc LoadOverlay{
    "overlay: the overlay, 0..254 (255: nothing) | picture: a BMP file in setup_res | mask: a BMP file in "
    "setup_res of the picture's size; \"\" for none",
    "Loads a picture kept apart from the layers, the digit strip of ShowNumber. Loading the same strings "
    "again does nothing. A picture that does not load ends the program after the message "
    "\"画像ファイルが存在しません。\".",
    "", ""};
inline constexpr OpcodeDoc FreeOverlay{"overlay: the overlay, 0..254 (255: nothing)",
                                       "Frees the overlay's picture and mask.", "", ""};
// Text opcodes name the slot, so this runs before them. The 31 bytes and a closing zero fill the
// 32 characters that Windows allows for a face name.
inline constexpr OpcodeDoc CreateFont{
    "font: the font slot, 0..254 (255: nothing) | height: the character height, in pixels | width: kept with "
    "the slot, not used | weight: 100..900; 400 normal, 700 bold | face: the font's name, cut to 31 bytes",
    "Makes the slot's font, replacing the one it had. A slot without a font draws with the system's default "
    "font.",
    "", ""};
inline constexpr OpcodeDoc DeleteFont{"font: the font slot, 0..254 (255: nothing)",
                                      "Deletes the slot's font.", "", ""};
// The comparison is with the last text, not with the layer: "A" on layer 1 and then "A" on layer 2
// leaves layer 2 as it was, unless another text was shown in between.
inline constexpr OpcodeDoc ShowText{
    "layer: the layer, 0..254 (255: the instruction does nothing) | font: the font slot, 0..254 (255: "
    "nothing) | w: the picture's width in pixels | h: its height (a negative size: nothing) | soften: 0 "
    "sharp edges, 5 or 9 softened | red: the text colour | green | blue | text: the text, cut to 263 bytes",
    "Builds a w x h picture for the layer that shows the text in the colour, broken into lines at word ends "
    "within w, and is transparent around the glyphs. The same text as the last ShowText, on whatever layer, "
    "draws nothing.",
    "", ""};
inline constexpr OpcodeDoc ShowCopyFile{
    "layer: the layer, 0..254 (255: the instruction does nothing) | font: the font slot, 0..254 (255: "
    "nothing) | w: the picture's width in pixels | h: its height (a negative size: nothing) | soften: 0 "
    "sharp edges, 5 or 9 softened | red: the text colour | green | blue",
    "Draws the name of the file being copied, as ShowText does; drawn again when it changes.", "", ""};
// The redraw at the start of an install matters when two installs in a row begin with the same
// title: comparing names alone would find no change.
inline constexpr OpcodeDoc ShowTitleName{
    "layer: the layer, 0..254 (255: the instruction does nothing) | font: the font slot, 0..254 (255: "
    "nothing) | w: the picture's width in pixels | h: its height (a negative size: nothing) | soften: 0 "
    "sharp edges, 5 or 9 softened | red: the text colour | green | blue",
    "Draws the name (GAME_TITLE) of the title being installed, as ShowText does; drawn again when it "
    "changes, and at the start of each install.",
    "", ""};

}  // namespace ostrel::script::opdoc
