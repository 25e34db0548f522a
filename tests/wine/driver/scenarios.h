// The scenarios, one CTest test each (see README.md).
#pragma once

// The main window as it comes up, the About box, "Öffnen..." chosen and
// cancelled, jobs refused at their start.
void ScenarioMainWindow();
// Esc does nothing, Enter presses the focused button; Enter on "Beenden"
// and the close box end the program with exit code 0.
void ScenarioClosing();
// The file list editor: adding, deleting, saving, clearing and loading.
void ScenarioEditor();
// A selection encrypted and decrypted: the restored tree equals the original.
void ScenarioRoundTrip();
// A wrong Key: the message, nothing created; cancel and the right Key too.
void ScenarioWrongKey();
// Pause, resume and Stop during a large file; Stop while paused.
void ScenarioPauseStop();
// "Beenden" and the close box while a job is active; exit 0 after its end.
void ScenarioCloseGuard();
// Both jobs at once, each with its own Key.
void ScenarioBothJobs();
// Hostile stored names: nothing outside the output folder, the rest counted.
void ScenarioHostileNames();
// Names that Windows-1252 cannot hold: refused in the editor, left out by
// the encryption under their own reason, never stored as look-alikes.
void ScenarioNames();
// A list file of 100,000 lines in the editor, timed (a measurement, not in
// the test command).
void ScenarioEditorMany();
// kryvon.exe started with an archive, an unknown option, a folder and a file.
void ScenarioIncoming();
// Files and folders dropped onto the editor and the main window.
void ScenarioDrops();
// The main window, the editor and both key dialogs at the screen's dpi:
// every text whole, a screenshot of each named after the dpi.
void ScenarioDpi();
// The typed Key is not left in kryvon.exe's memory after its dialog has
// ended (a finished encryption, a cancelled dialog), in five runs.
void ScenarioKeyMemory();
// The exe is the setup: its pages one by one into the folder named by the
// environment's KRYVON_SETUP_FOLDER, a screenshot of the first page, the
// components and the finish page (tests/package/setup_check.sh).
void ScenarioSetupPages();
// The exe is an installed kryvon.exe: the .kvn association's command line
// read from the registry names it, and run with an archive it shows the
// archive in field 1018.
void ScenarioAssociation();
