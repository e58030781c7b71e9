#!/usr/bin/env python3
"""What scripts/layout-check finds on tiny maps made for it: each case is a map, an
exceptions file, and the findings expected, by their first words: kind, window and control."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

WINDOW = "window name=Form1 class=TForm1 rect=0,0,400,300 modal=0 popup=0\n"


def control(name, rect, parent="Form1", parent_rect="0,0,400,300", click=0, hit="self", shows=None, parent_shows=5,
            text_hit="-", room="-", text="-", window="Form1", path=None, under=None, painted=1, popup=0, cls="QWidget",
            seen=None):
    shows = (5 if hit == "self" else 4) if shows is None else shows
    return (f"layout window={window} name={name} class={cls} rect={rect} parent={parent} parent_rect={parent_rect} "
            f"click={click} painted={painted} hit={hit} shows={shows} parent_shows={parent_shows} "
            f"path={path or (parent if parent == window else parent + '>' + window)} "
            f"blank={0 if under is None else 1} under={under or '-'} popup={popup} "
            f"{'' if seen is None else 'seen=' + seen + ' '}text_hit={text_hit} room={room} "
            f"text={text}\n")


def window(rect="0,0,400,300", work="0,0,1280,1024", name="Form1"):
    return f"window name={name} class=QWidget rect={rect} modal=0 popup=0 work={work}\n"


CASES = [
    # (what, map, exceptions, findings expected)
    ("a label whose text fits", WINDOW + control("Label1", "10,10,100,20", room="10,12,60,16", text_hit="self",
                                                    text="Good morning"), "", []),
    ("a label too narrow for its text", WINDOW + control("Label1", "10,10,40,20", room="10,12,60,16", text_hit="self",
                                                            text="Good morning"), "", ["clipped Form1: Label1"]),
    ("a wrapped label too low for its lines", WINDOW + control("Memo", "10,10,100,20", room="10,10,100,48",
                                                                 text_hit="self", text="a long text"), "",
     ["clipped Form1: Memo"]),
    ("a button under a panel", WINDOW + control("Start", "10,10,80,30", click=1, hit="Form1:Panel_Side"), "",
     ["covered Form1: Start"]),
    ("a button with its text under a side bar", WINDOW + control(
        "Timed", "300,10,100,30", click=1, hit="self", text_hit="Form1:Panel_Side", room="320,15,60,16", text="Go"),
     "", ["text-covered Form1: Timed"]),
    ("a label under its own parent: it lets the mouse through",
     WINDOW + control("Label1", "10,10,80,30", room="10,12,60,16", text="Hello"), "", []),
    ("a panel under another: only what it holds is judged", WINDOW + control("Panel_Home", "0,0,400,300",
                                                                           hit="Form1:Panel_Main"), "", []),
    ("a button under a modal dialog",
     WINDOW + "window name=QMessageBox class=QMessageBox rect=50,50,200,100 modal=1 popup=0\n" +
     control("Start", "60,60,80,30", click=1, hit="QMessageBox:QMessageBox/QPushButton"), "", []),
    ("a button under a window that is no dialog",
     WINDOW + "window name=Memo1 class=QPlainTextEdit rect=50,50,200,100 modal=0 popup=0\n" +
     control("Start", "60,60,80,30", click=1, hit="Memo1:Memo1/QWidget"), "", ["covered Form1: Start"]),
    ("a control reaching out of its parent", WINDOW + control("Zoom", "380,10,40,20", click=1, parent="Panel_Right",
                                                                parent_rect="300,0,100,300"), "",
     ["outside-parent Form1: Zoom"]),
    ("a panel reaching out of its window", WINDOW + control("Panel_Bottom", "0,280,400,40", click=1, parent="Panel_Main", parent_rect="0,0,400,400"), "",
     ["outside-window Form1: Panel_Bottom"]),
    ("a control of no size", WINDOW + control("Nothing", "500,500,0,0", hit="none"), "", []),
    ("a button wholly under a panel that leaves its parent showing",
     WINDOW + control("Import", "10,10,80,30", click=1, hit="Form1:Memo1", shows=0), "", ["covered Form1: Import"]),
    ("a button on a page under another page", WINDOW + control(
        "Favourite", "10,10,80,30", click=1, hit="Form1:PbEnglish_1", shows=0, parent="Panel_Home", parent_shows=0),
     "", []),
    ("a panel kept off the window", WINDOW + control(
        "Close", "2000,2000,20,20", click=1, hit="none", shows=0, parent="Panel_Dict", parent_rect="1990,1990,300,400",
        parent_shows=0), "", []),
    ("a button over a page of another panel", WINDOW + control("Zoom", "340,10,40,20", click=1) +
     control("WebBrowser_Book", "0,0,360,300", click=1, shows=4, parent="Panel_Book"), "",
     ["overlap Form1: WebBrowser_Book"]),
    ("two clickable controls crossing", WINDOW + control("B", "10,10,50,30", click=1) +
     control("A", "40,20,50,30", click=1), "", ["overlap Form1: A"]),
    ("a clickable control on another", WINDOW + control("Outer", "10,10,100,100", click=1) +
     control("Inner", "20,20,30,30", click=1, parent="Panel_Inner", parent_rect="15,15,80,80",
             path="Panel_Inner>Outer>Form1"), "", []),
    ("a button laid on a clickable ground of its panel", WINDOW + control("PaintBox_Top", "0,0,400,60", click=1) +
     control("Exit", "360,10,30,30", click=1), "", []),
    ("a button crossing the edge of a clickable ground of its panel", WINDOW +
     control("PaintBox_Top", "0,0,400,60", click=1) + control("Exit", "360,40,30,30", click=1), "",
     ["overlap Form1: Exit"]),
    ("a plain box over a page", WINDOW + control("WebBrowser_Home", "0,0,400,300", click=1, shows=4) +
     control("PaintBox_UserCount", "10,10,200,24", under="Form1:WebBrowser_Home/WebEngineQuickWidget"), "",
     ["blank Form1: PaintBox_UserCount"]),
    ("a plain box over a picture", WINDOW + control("Image_Ground", "0,0,400,300") +
     control("PaintBox_Edge", "10,10,200,24", under="Form1:Image_Ground"), "", []),
    ("a crossing control that is not clickable", WINDOW + control("A", "10,10,50,30", click=1) +
     control("Picture", "40,20,50,30"), "", []),
    ("clickable controls of two windows",
     WINDOW + "window name=Other class=QWidget rect=0,0,400,300 modal=0 popup=0\n" +
     control("A", "10,10,50,30", click=1) + control("B", "40,20,50,30", click=1, window="Other"), "", []),
    # The second round: what a learner could not see, a text across another control, the
    # window against the screen's work area, and the mode strip's pop-up while it is open.
    ("a skinned button without its faces", WINDOW + control("Vek_Test", "40,40,32,32", click=1, painted=0), "",
     ["unpainted Form1: Vek_Test"]),
    ("a scroll bar without its parts", WINDOW + control("VekScrollbar_Operation_", "0,280,380,12", click=1, painted=0,
                                                        cls="TVekScrollbar"), "",
     ["unpainted Form1: VekScrollbar_Operation_"]),
    ("a picture without its picture that shows nothing clickable", WINDOW + control("Image1", "40,40,32,32", painted=0),
     "", []),
    ("a skinned button without faces on a page under another", WINDOW + control(
        "Vek_List_T", "10,10,100,34", click=1, painted=0, hit="Form1:Panel_Home", shows=0, parent="Panel_Bottom",
        parent_shows=0), "", []),
    ("a score line across the top of a chart", WINDOW + control(
        "LblScore_2", "10,222,380,20", room="10,222,300,20", text="80 分") + control(
        "WavChart1_2", "10,230,340,170", cls="TWavChartBox"), "", ["text-over Form1: LblScore_2"]),
    ("a label wholly on its ground", WINDOW + control("Label_Name", "150,20,200,20", room="150,22,120,16",
                                                     text="米沃") + control("PaintBox_Top", "0,0,400,60", click=1),
     "", []),
    ("a label whose box, not its text, reaches a button", WINDOW + control(
        "Label1", "10,10,300,20", room="10,12,60,16", text="Hello") + control("Go", "200,10,60,20", click=1), "", []),
    ("a hint over a field beside it", WINDOW + control(
        "Label_DoneWordHint", "10,100,120,20", room="10,102,110,16", text="已练: 0") + control(
        "Edit_FillWord", "100,98,200,24", click=1), "", ["text-over Form1: Label_DoneWordHint"]),
    ("a label on a panel under another page", WINDOW + control(
        "LblScore_2", "10,222,380,20", room="10,222,300,20", text="80", shows=0, parent="Panel_2", parent_shows=0) +
     control("WavChart1_2", "10,230,340,170", cls="TWavChartBox"), "", []),
    ("a note on the log-in panel that lies over the pages", WINDOW + control(
        "Panel_LogIn", "20,20,300,260") + control(
        "Label_LogIn_State", "40,200,200,24", parent="Panel_LogIn", parent_rect="20,20,300,260", room="40,204,190,16",
        text="无法连接到网络。") + control("Panel_Main", "41,20,359,280") + control("Left_Panel", "0,20,41,280"), "", []),
    ("a note of a panel over a field of the same panel", WINDOW + control(
        "Panel_LogIn", "20,20,300,260") + control(
        "Label_LogIn_State", "40,200,200,24", parent="Panel_LogIn", parent_rect="20,20,300,260", room="40,204,190,16",
        text="无法连接到网络。") + control("Edit_Name", "200,198,100,24", click=1, parent="Panel_LogIn",
                                      parent_rect="20,20,300,260"), "", ["text-over Form1: Label_LogIn_State"]),
    ("a button laid on a chart of its panel", WINDOW + control(
        "WavChart2_2", "10,100,340,170", click=1, cls="TWavChartBox") + control("Vek_Compare_2", "10,236,100,34",
                                                                                 click=1), "",
     ["overlap Form1: Vek_Compare_2"]),
    ("the window under a top panel", window("0,-18,1024,726", "0,0,1280,720") + control("Start", "10,10,80,30"), "",
     ["off-screen Form1: Form1"]),
    ("the window under a panel at the screen's top", window("171,6,1024,726", "0,32,1366,736"), "",
     ["off-screen Form1: Form1"]),
    ("the window on the work area", window("171,32,1024,726", "0,32,1366,736"), "", []),
    ("the mode strip's pop-up open over the strip", WINDOW + control(
        "VekImageButton_2_T", "300,100,40,40", click=1, popup=1, parent="Panel_Operation_Right_1") + control(
        "VekImageButton_1_T", "320,110,40,40", click=1, hit="Form1:VekImageButton_2_T"), "", []),
    ("a button of the pop-up under another of the pop-up", WINDOW + control(
        "VekImageButton_2_T", "300,100,40,40", click=1, popup=1, parent="Panel_Operation_Right_1") + control(
        "VekImageButton_7_T", "320,110,40,40", click=1, popup=1, parent="Panel_Operation_Right_1",
        hit="Form1:VekImageButton_2_T"), "", ["covered Form1: VekImageButton_7_T", "overlap Form1: VekImageButton_2_T"]),
    # Text wider than its page scrolls sideways in the page: judged by what is in sight.
    ("a text pane scrolled sideways in its page", WINDOW + control(
        "PbEnglish_1", "10,10,550,200", click=1, parent="Panel_1__", parent_rect="10,10,300,200",
        path="Panel_1__>Panel_1_>Form1", seen="10,10,300,200") + control("Zoom", "340,20,32,32", click=1), "", []),
    ("a text pane reaching past its window's controls in no scrolling page", WINDOW + control(
        "PbEnglish_1", "10,10,550,200", click=1, parent="Panel_1__", parent_rect="10,10,300,200",
        path="Panel_1__>Panel_1_>Form1") + control("Zoom", "340,20,32,32", click=1), "",
     ["outside-parent Form1: PbEnglish_1", "overlap Form1: PbEnglish_1"]),
    ("a control in sight in its page over a button", WINDOW + control(
        "PbEnglish_1", "10,10,550,200", click=1, parent="Panel_1__", parent_rect="10,10,300,200",
        path="Panel_1__>Panel_1_>Form1", seen="10,10,300,200") + control("Bar", "10,198,300,12", click=1), "",
     ["overlap Form1: Bar"]),
    # Qt's own dialogs met without its translations: their words whole, not an English
    # sentence the learner studies.
    ("a message box's button in English", WINDOW + control(
        "MessageBox/QPushButton", "60,60,80,24", click=1, room="80,64,20,16", text="OK"), "",
     ["english Form1: MessageBox/QPushButton"]),
    ("a file dialog's label and its button with a mnemonic", WINDOW + control(
        "lookInLabel", "10,10,60,20", room="10,12,50,16", text="Look in:") + control(
        "QFileDialog/QPushButton", "300,260,80,24", click=1, room="320,264,40,16", text="&Open"), "",
     ["english Form1: lookInLabel", "english Form1: QFileDialog/QPushButton"]),
    ("a dialog's buttons in Chinese", WINDOW + control(
        "MessageBox/QPushButton", "60,60,80,24", click=1, room="80,64,30,16", text="确定") + control(
        "Prompt/QPushButton", "150,60,80,24", click=1, room="170,64,30,16", text="取消(&C)"), "", []),
    ("an English sentence of the lesson on a label", WINDOW + control(
        "LblSentence", "10,10,300,20", room="10,12,200,16", text="No, OK. Cancel the letter."), "", []),
    ("a finding listed with its reason", WINDOW + control("Start", "10,10,80,30", click=1, hit="Form1:Panel_Side"),
     "covered Form1:St* the side bar slides away when the pointer leaves it\n", []),
    ("a listed finding of another control", WINDOW + control("Start", "10,10,80,30", click=1, hit="Form1:Panel_Side"),
     "covered Form1:Stop the side bar slides away when the pointer leaves it\n", ["covered Form1: Start"]),
]


def check(folder, name, ui_map, exceptions):
    """The checker's findings, by their first words, and its exit status."""
    paths = {}
    for kind, text in (("map", ui_map), ("exceptions", exceptions)):
        paths[kind] = os.path.join(folder, f"{name}.{kind}")
        with open(paths[kind], "w") as f:
            f.write(text)
    run = subprocess.run([sys.executable, os.path.join(HERE, "layout-check"), paths["map"], "--exceptions",
                          paths["exceptions"]], capture_output=True, text=True)
    return run.stdout, run.returncode


def wrong(folder, i, case):
    """What is wrong with one case, or nothing."""
    what, ui_map, exceptions, expected = case
    out, status = check(folder, f"case{i}", ui_map, exceptions)
    found = sorted(" ".join(line.split()[:3]) for line in out.splitlines())
    if found == sorted(expected) and status == (1 if expected else 0):
        return None
    return f"{what}: found {out.strip() or 'nothing'} (exit {status}), expected {expected}"


def main():
    with tempfile.TemporaryDirectory() as folder:
        faults = [fault for fault in (wrong(folder, i, case) for i, case in enumerate(CASES)) if fault]
    print("\n".join(faults + [f"{len(CASES) - len(faults)} of {len(CASES)} cases as expected"]))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
