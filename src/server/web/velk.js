// Start page of the Velk web client: runs programs on the server, shows the
// answer split into its meta part and its data part, loads and saves files
// of the working directory and hands chart data to the chart pages.
//
// The same script is loaded by the red error page of the form run; there
// only error_line() is called.

"use strict";

// What the page remembers while it is open.
var velkState = {
  view: "tab",          // view of the last run: "tab", "web", "bild", "diagramm", "diagram2022", ...
  locked: false,        // saving switched off on the server
  diagramWindow: null,  // window opened for a structure diagram
  outputForm: null,     // output form of the text in the output area: null before the first
                        // answer, "failure" for a failure text, "" for appended runs of
                        // different forms
  outputMetaMode: null, // meta mode of the runs in the output area ("" when they differ)
  outputNotSaveable: null, // why the table text in the output area would not read back as a
                        // file (the server's X-Velk-Not-Saveable), or null
  lastFailure: null,    // the failure text of the last run that failed
  editedFile: null,     // table file whose text the editor holds (loaded with "open file for edit");
                        // it stays so until another file is loaded, whatever runs meanwhile
  longOutput: false,    // the output text has too many lines for the text area: the view shows it
  outputText: null,     // the output text while longOutput holds
  editorSaved: ""       // the editor's text as it was last loaded or saved
};

// An output of more lines than this is shown in the output view instead of
// the text area: a text area lays out every line of its text whenever it is
// shown or changed, the view only the lines on the screen (fill_view).
// Such a text is kept in velkState.outputText, not in the hidden text area.
var LONG_OUTPUT_LINES = 5000;

// Rows of a table in a "web" page beyond the first FIRST_ROWS are not put
// into the page until it is scrolled near them or its bar goes to them,
// MORE_ROWS at a time: a table of many thousand rows would keep the
// browser busy for seconds and its memory would grow with every row.
var FIRST_ROWS = 500;
var MORE_ROWS = 500;

// Suffix words whose files are saved from the meta and output areas.
var TABLE_SUFFIXES3 = ["tab", "xml", "csv", "hsq"];
var TABLE_SUFFIXES4 = ["hsqh", "tabh", "json", "ment"];

// The body for the file request and the run request is a set of plain lines;
// the server reads it line by line although it is declared form-encoded.
function post(url, body) {
  return post_answer(url, body).then(function (a) { return a.text; });
}

// The same, with the reason the server gives why the answer would not read
// back as a file (null where it gives none).
function post_answer(url, body) {
  return fetch(url, {
    method: "POST",
    headers: { "Content-type": "application/x-www-form-urlencoded" },
    body: body,
    credentials: "same-origin",
    cache: "no-store"
  }).then(function (resp) {
    if (resp.status !== 200) throw new Error("status " + resp.status);
    var mark = resp.headers.get("X-Velk-Not-Saveable");
    return read_text(resp).then(function (text) {
      return { text: text, notSaveable: mark === null ? null : decodeURIComponent(mark) };
    });
  });
}

// The text of an answer, read and decoded piece by piece with a pause now
// and then: an answer of some hundred megabytes read at once would keep
// the page from answering keys and clicks for seconds.
var READ_SLICE_MS = 40;

function read_text(resp) {
  if (!resp.body || typeof TextDecoder === "undefined") return resp.text();
  var reader = resp.body.getReader();
  var decoder = new TextDecoder("utf-8");
  var parts = [];
  var since = performance.now();
  var pause = function () {
    return new Promise(function (resolve) { setTimeout(resolve, 0); });
  };
  function next() {
    return reader.read().then(function (r) {
      if (r.done) {
        parts.push(decoder.decode());
        return parts.join("");
      }
      parts.push(decoder.decode(r.value, { stream: true }));
      if (performance.now() - since < READ_SLICE_MS) return next();
      return pause().then(function () {
        since = performance.now();
        return next();
      });
    });
  }
  return next();
}

// A status other than 200, or no answer at all.
function requestFailed() {
  alert("There was a problem with the request.");
}

function $(id) { return document.getElementById(id); }

// ---------------------------------------------------------------- start

function init() {
  var output = $("output-type");
  show_diagram_type(output.value === "diagram2022");
  output.addEventListener("change", function () {
    show_diagram_type(output.value === "diagram2022");
  });
  window.addEventListener("resize", resize);
  window.addEventListener("message", on_message);
  var view = $("output-view");
  view.addEventListener("keydown", view_keydown);
  view.addEventListener("mousedown", view_mousedown);
  view.addEventListener("copy", view_copy);
  view.addEventListener("scroll", draw_view);
  view.addEventListener("wheel", view_wheel, { passive: false });
  window.addEventListener("beforeunload", before_unload);
  resize();
  $("velk").value = "";
  velkState.editorSaved = "";
  post("file.cgi", "locked\n").then(function (answer) {
    if (answer === "yes") {
      velkState.locked = true;
      var span = $("savespan");
      if (span) span.parentNode.removeChild(span);
    }
  }, requestFailed);
}

function show_diagram_type(visible) {
  var d = visible ? "" : "none";
  $("diagramm-type-label").style.display = d;
  $("diagramm-type").style.display = d;
}

// Main table and areas follow the window: editor 3/10 of the height, meta
// area 2/10, the output area (or the frame block) the rest less the control bar.
function resize() {
  var h = window.innerHeight;
  var w = window.innerWidth;
  var main = $("main");
  if (!main) return;
  main.style.height = h + "px";
  main.style.width = w + "px";
  var fontSize = parseFloat(window.getComputedStyle($("controls")).fontSize) || 13;
  var areaWidth = Math.max(w - 6, 10) + "px";
  var editorH = Math.floor(h * 3 / 10);
  var metaH = Math.floor(h * 2 / 10);
  var restH = Math.max(Math.floor(h - editorH - metaH - 3.5 * fontSize), 20);
  [["velk", editorH], ["outputmeta", metaH], ["output", restH], ["output-view", restH],
   ["direct", restH]].forEach(function (p) {
    var el = $(p[0]);
    el.style.height = p[1] + "px";
    el.style.width = areaWidth;
  });
  draw_view();
}

// ---------------------------------------------------------------- runs

function run() {
  var outputType = $("output-type").value;
  var meta = $("meta").value;
  var program = $("velk").value;
  var width = 80;
  if (outputType === "bild") return image_run(width, meta, program);
  if (outputType === "diagram") return velkrun("diagramm", width, meta, program, "diagramm");
  if (outputType === "diagram2022") return velkrun("diagramm", width, meta, program, "diagram2022");
  return velkrun(outputType, width, meta, program, outputType);
}

function set_busy(busy) {
  $("run_btn").disabled = busy;
  $("velk").disabled = busy;
  $("output").disabled = busy;
}

// The output area, or the output view for a long text (filled when it is
// first shown).
function show_text_view() {
  var long = velkState.longOutput;
  var view = $("output-view");
  $("output").style.display = long ? "none" : "";
  view.style.display = long ? "" : "none";
  if (long && !lineView) fill_view(view, velkState.outputText);
  else if (long) draw_view();
  $("direct").style.display = "none";
}

function show_frame_view() {
  $("output").style.display = "none";
  $("output-view").style.display = "none";
  $("direct").style.display = "";
}

// An answer is its meta part, an empty line and its data part.
function split_answer(answer) {
  var i = answer.indexOf("\n\n");
  if (i < 0) return { meta: "", data: answer };
  return { meta: answer.substring(0, i), data: answer.substring(i + 2) };
}

function velkrun(outputType, width, meta, program, view) {
  velkState.view = view;
  show_text_view();
  set_busy(true);
  if (view === "diagramm") {
    // Opened before the answer comes, while the click still counts as the user's.
    velkState.diagramWindow = window.open("", "_blank");
  }
  var body = outputType + "\n" + width + "\n" + meta + "\n" + program;
  return post_answer("calc.cgi", body).then(function (a) {
    try {
      show_answer(a.text, view, outputType, a.notSaveable);
    } catch (e) {
      alert(e);
      alert("There was an SERVER error with the request");
      set_busy(false);
    }
  }, function () {
    set_busy(false);
    requestFailed();
  });
}

// A failed run, a syntax error or a failure while parsing or writing: the
// runner's message texts.
function is_failure_text(answer) {
  return answer.startsWith("* [") || answer.startsWith("* Syntaktischer Fehler") ||
         answer.startsWith("VelkFehler");
}

function show_answer(answer, view, outputType, notSaveable) {
  var parts = split_answer(answer);
  var failure = is_failure_text(answer);
  var metaArea = $("outputmeta");
  var oldText = output_text();
  var append = !$("autoclear").checked && oldText !== "";
  metaArea.value = parts.meta;
  metaArea.scrollTop = 0;
  var form = failure ? "failure" : outputType;
  if (failure) velkState.lastFailure = answer.trim();
  if (!append) velkState.outputForm = form;
  else if (velkState.outputForm !== form) velkState.outputForm = failure ? form : "";
  var metaMode = $("meta").value;
  if (!append) velkState.outputMetaMode = metaMode;
  else if (velkState.outputMetaMode !== metaMode) velkState.outputMetaMode = "";
  // Runs appended to one that does not read back do not read back either.
  var mark = notSaveable === undefined ? null : notSaveable;
  if (!append || velkState.outputNotSaveable === null) velkState.outputNotSaveable = mark;
  set_busy(false);
  // A "web" page and a multi-diagram go into the frame: the text areas are
  // hidden before they get the text, so that it is not laid out. A failure
  // is text, shown as it is in the output area (as a page, parts of it that
  // look like markup would vanish).
  var inFrame = (view === "web" || view === "diagram2022") && !failure;
  if (inFrame) show_frame_view();
  if (append) put_output(oldText + "\n" + parts.data, oldText.length + 1, !inFrame);
  else put_output(parts.data, 0, !inFrame);
  mark_error_line(answer, $("velk"));
  if ((view === "diagramm" || view === "diagram2022" || view === "web") && failure) {
    // A failure is no page and no chart data: it stays in the output area,
    // and the window opened for the chart goes again.
    velkState.view = "tab";
    var w = velkState.diagramWindow;
    velkState.diagramWindow = null;
    if (w && !w.closed) w.close();
    return;
  }
  if (view === "web") {
    show_web_page(parts.data);
  } else if (view === "diagramm") {
    show_structure_diagram(output_text());
  } else if (view === "diagram2022") {
    var direct = $("direct");
    while (direct.firstChild) direct.removeChild(direct.firstChild);
    var frame = document.createElement("iframe");
    frame.name = "directout";
    frame.id = "directout";
    frame.style.width = "100%";
    frame.style.height = "100%";
    frame.style.border = "0";
    frame.src = "chart2022/pie.html";
    direct.appendChild(frame);
  }
}

// ------------------------------------------------------------ output text

// Whether the text has more than n lines; looks no further than it must.
function more_lines_than(text, n) {
  var i = -1;
  for (var k = 0; k < n; k++) {
    i = text.indexOf("\n", i + 1);
    if (i < 0) return false;
  }
  return true;
}

// Number of line feeds in the text before the offset.
function lines_before(text, offset) {
  var n = 0;
  for (var i = text.indexOf("\n"); i >= 0 && i < offset; i = text.indexOf("\n", i + 1)) n++;
  return n;
}

// The text of the output area.
function output_text() {
  return velkState.longOutput ? velkState.outputText : $("output").value;
}

// Puts the text into the output area, scrolled so that the character at the
// offset is near the top; shown when visible, else left hidden. A long text
// goes into the output view instead.
function put_output(text, offset, visible) {
  var output = $("output");
  var view = $("output-view");
  var long = more_lines_than(text, LONG_OUTPUT_LINES);
  velkState.longOutput = long;
  velkState.outputText = long ? text : null;
  if (long || !visible) output.style.display = "none";
  // Emptied and scrolled first, so that the old text is not laid out again.
  output.value = "";
  output.scrollTop = 0;
  clear_view(view);
  if (!long) output.value = text;
  if (!visible) return;
  show_text_view();
  if (offset <= 0) return;
  if (long) view_scroll_to_line(lines_before(text, offset));
  else scroll_to_offset(output, offset);
}

// Scrolls a text area so that the character at the offset is near its top.
function scroll_to_offset(area, offset) {
  var text = area.value;
  var before = lines_before(text, offset);
  var lines = lines_before(text, text.length) + 1;
  area.scrollTop = Math.floor(area.scrollHeight * before / lines);
}

function view_line_height(view) {
  return parseFloat(window.getComputedStyle(view).lineHeight) || 16;
}

// Width of one character of the view's font, measured without a layout.
function view_char_width(view) {
  var style = window.getComputedStyle(view);
  var ctx = document.createElement("canvas").getContext("2d");
  ctx.font = style.fontSize + " " + style.fontFamily;
  return ctx.measureText("0").width || 8;
}

// The output view draws only the lines of a long text that are on the
// screen and a margin around them, in one element placed where they belong;
// a sizer of the text's size gives the scroll bars their range. So showing
// or scrolling costs the same for ten thousand lines as for ten million.
// The browser gives no element more than about 33 million pixels of height
// (less in other browsers): a text taller than VIEW_MAX_HEIGHT gets a sizer
// of that height whose scroll range is spread over the text's lines, so that
// every line, the last one too, can be scrolled to. There a turn of the
// wheel and the scrolling keys move the text by their own number of pixels
// (the scroll bar's thumb by less), so that no line is skipped; the scroll
// bar itself and Home and End go to the place of the text the thumb marks.
var VIEW_MAX_HEIGHT = 15000000;
var VIEW_MARGIN_LINES = 60;
// Where every VIEW_STEP_LINES-th line begins is kept; a line between two
// of them is found from the one before it.
var VIEW_STEP_LINES = 64;

// The text of the view and what is known of its lines; null while the view
// is empty.
var lineView = null;

// Fills the view with the text: one pass over it notes where the lines
// begin and the longest line; then the lines on the screen are drawn.
function fill_view(view, text) {
  var starts = [];
  var lines = 0;
  var widest = 0;
  var pos = 0;
  for (;;) {
    if (lines % VIEW_STEP_LINES === 0) starts.push(pos);
    var end = text.indexOf("\n", pos);
    var stop = end < 0 ? text.length : end;
    if (stop - pos > widest) widest = stop - pos;
    lines++;
    if (end < 0) break;
    pos = end + 1;
  }
  var lineHeight = view_line_height(view);
  var sizer = document.createElement("div");
  sizer.className = "sizer";
  sizer.style.height = Math.min(lines * lineHeight, VIEW_MAX_HEIGHT) + "px";
  sizer.style.width = Math.ceil(widest * view_char_width(view)) + "px";
  var drawn = document.createElement("div");
  drawn.className = "lines";
  sizer.appendChild(drawn);
  view.textContent = "";
  view.appendChild(sizer);
  lineView = { view: view, text: text, starts: starts, lines: lines, lineHeight: lineHeight,
               drawn: drawn, from: 0, to: 0, top: -1, allSelected: false, held: null };
  draw_view();
}

// Empties the view.
function clear_view(view) {
  view.textContent = "";
  lineView = null;
}

// Offset of the first character of line i (from 0) of the view's text.
function view_line_start(i) {
  var lv = lineView;
  var k = Math.floor(i / VIEW_STEP_LINES);
  var pos = lv.starts[k];
  for (var n = k * VIEW_STEP_LINES; n < i; n++) pos = lv.text.indexOf("\n", pos) + 1;
  return pos;
}

// The height of the text and of its scroll range, in pixels.
function view_heights(lv) {
  var text = lv.lines * lv.lineHeight;
  var screen = lv.view.clientHeight;
  var range = Math.min(text, VIEW_MAX_HEIGHT);
  return { text: text, textScroll: Math.max(text - screen, 0), scroll: Math.max(range - screen, 0) };
}

// Whether the scroll range is spread over a taller text.
function view_scaled(lv) {
  var h = view_heights(lv);
  return h.scroll > 0 && h.textScroll !== h.scroll;
}

// Where in the text (in pixels) the top of the screen is: where the scroll
// bar's thumb says, or where a move by the wheel or a key took it while
// the thumb stays where that move put it (lv.held).
function view_text_top(lv) {
  var h = view_heights(lv);
  var s = Math.min(lv.view.scrollTop, h.scroll);
  if (lv.held !== null && lv.held.scroll === lv.view.scrollTop) return Math.min(lv.held.text, h.textScroll);
  lv.held = null;
  return view_scaled(lv) ? s * h.textScroll / h.scroll : s;
}

// Moves the text of a scaled view by dy pixels, and the thumb to the place
// nearest to it.
function view_move_by(lv, dy) {
  var h = view_heights(lv);
  if (h.textScroll === 0) return;
  var text = Math.max(0, Math.min(view_text_top(lv) + dy, h.textScroll));
  lv.view.scrollTop = Math.round(text * h.scroll / h.textScroll);
  lv.held = { scroll: lv.view.scrollTop, text: text };
  draw_view();
}

function view_wheel(ev) {
  var lv = lineView;
  if (!lv || ev.ctrlKey || ev.deltaY === 0 || !view_scaled(lv)) return;
  var unit = ev.deltaMode === 1 ? lv.lineHeight : ev.deltaMode === 2 ? lv.view.clientHeight : 1;
  ev.preventDefault();
  view_move_by(lv, ev.deltaY * unit);
  if (ev.deltaX) lv.view.scrollLeft += ev.deltaX * unit;
}

// The scrolling keys of a scaled view and how far they move the text.
function view_key_move(lv, ev) {
  if (ev.ctrlKey || ev.metaKey || ev.altKey) return 0;
  var page = Math.max(lv.view.clientHeight - 2 * lv.lineHeight, lv.lineHeight);
  switch (ev.key) {
    case "ArrowDown": return 40;
    case "ArrowUp": return -40;
    case "PageDown": return page;
    case "PageUp": return -page;
    case " ": return ev.shiftKey ? -page : page;
    default: return 0;
  }
}

// Draws the lines on the screen and a margin around them, placed so that
// the line at the text's top of screen is at the top of the screen.
function draw_view() {
  var lv = lineView;
  if (!lv || lv.view.style.display === "none") return;
  var top = view_text_top(lv);
  var first = Math.floor(top / lv.lineHeight);
  var onScreen = Math.ceil(lv.view.clientHeight / lv.lineHeight) + 1;
  var from = Math.max(first - VIEW_MARGIN_LINES, 0);
  var to = Math.min(first + onScreen + VIEW_MARGIN_LINES, lv.lines);
  var at = lv.view.scrollTop + from * lv.lineHeight - top;
  if (from !== lv.from || to !== lv.to || lv.drawn.textContent === "") {
    var start = view_line_start(from);
    var end = to < lv.lines ? view_line_start(to) - 1 : lv.text.length;
    lv.drawn.textContent = lv.text.substring(start, end);
    lv.from = from;
    lv.to = to;
    if (lv.allSelected) select_drawn(lv);
  }
  if (at !== lv.top) {
    lv.drawn.style.top = at + "px";
    lv.top = at;
  }
}

// Scrolls the view so that line n (from 0) is at the top of the screen.
function view_scroll_to_line(n) {
  var lv = lineView;
  if (!lv) return;
  var top = view_text_top(lv);
  view_move_by(lv, n * lv.lineHeight - top);
}

function select_drawn(lv) {
  var range = document.createRange();
  range.selectNodeContents(lv.drawn);
  var sel = window.getSelection();
  sel.removeAllRanges();
  sel.addRange(range);
}

// Home and End (with Ctrl or without) put the view at the text's first or
// last line at once. Left to the browser they start a smooth scroll, and one
// started while the last one is still ending is dropped: Ctrl+End right
// after Ctrl+Home left the view at the top.
function view_key_jump(lv, ev) {
  if (ev.altKey || ev.metaKey || ev.shiftKey) return false;
  if (ev.key !== "Home" && ev.key !== "End") return false;
  lv.held = null;
  lv.view.scrollTop = ev.key === "Home" ? 0 : lv.view.scrollHeight;
  draw_view();
  return true;
}

// Ctrl+A in the output view selects its whole text, as it does in a text
// area: the lines drawn are shown selected, and a copy takes the whole text.
function view_keydown(ev) {
  if (!lineView) return;
  if (view_key_jump(lineView, ev)) {
    ev.preventDefault();
    lineView.allSelected = false;
    return;
  }
  var dy = view_scaled(lineView) ? view_key_move(lineView, ev) : 0;
  if (dy !== 0) {
    ev.preventDefault();
    view_move_by(lineView, dy);
    return;
  }
  if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && (ev.key === "a" || ev.key === "A")) {
    ev.preventDefault();
    lineView.allSelected = true;
    select_drawn(lineView);
  } else if (!(ev.ctrlKey || ev.metaKey) || (ev.key !== "c" && ev.key !== "C")) {
    if (ev.key !== "Control" && ev.key !== "Meta" && ev.key !== "Shift") lineView.allSelected = false;
  }
}

function view_copy(ev) {
  if (!lineView || !lineView.allSelected) return;
  ev.preventDefault();
  ev.clipboardData.setData("text/plain", lineView.text);
}

function view_mousedown() {
  if (lineView) lineView.allSelected = false;
}

// ------------------------------------------------------------ web pages

// A "web" page goes into a fresh frame, written into its document piece by
// piece, so that the first rows are on the screen at once and the page
// answers keys and clicks while the rest is read; the frame runs no
// scripts. Of every table only its first FIRST_ROWS rows are written: the
// others stay in the answer's text, where the reading of the page noted
// where each of them begins (Page_cut). A table with rows held back gets a
// bar that says how many rows it has and which are shown; rows are added
// as the page is scrolled near its last shown row, and the bar goes to the
// first, previous, next or last rows or to a row by its number
// (Rows_shown). So the page holds the rows it shows, not every row of the
// answer.
var WEB_FIRST_PIECE = 1 << 16;
var WEB_PIECE = 1 << 22;
var ROW_BAR_CLASS = "velk-rows";
var ROW_BAR_STYLE = "<style>" +
  "div." + ROW_BAR_CLASS + " { position: sticky; top: 0; z-index: 1; background-color: rgb(255,255,210); " +
  "border: 1px solid rgb(90,90,90); padding: 2px 4px; font: 13px monospace; white-space: nowrap }" +
  "div." + ROW_BAR_CLASS + " button, div." + ROW_BAR_CLASS + " input { font: 13px monospace; margin-left: 4px }" +
  "div." + ROW_BAR_CLASS + "-table tr { scroll-margin-top: 30px }" +
  "</style>";

function show_web_page(html) {
  var frame = fresh_frame(true);
  write_web_page(frame.contentDocument, html, null, function () { return frame.isConnected; });
}

// Writes the page into the document piece by piece while `alive()` holds
// (a later run has put another frame in its place); the body tag is
// replaced by `bodyTag` when one is given.
function write_web_page(doc, html, bodyTag, alive) {
  var cut = new Page_cut(html);
  doc.open();
  doc.write(ROW_BAR_STYLE);
  var pos = 0;
  function write_piece() {
    if (!alive()) return;
    var end = piece_end(html, pos, pos === 0 ? WEB_FIRST_PIECE : WEB_PIECE);
    var text = cut.take(pos, end);
    if (pos === 0 && bodyTag) text = text.replace(/<body[^>]*>/i, bodyTag);
    doc.write(text);
    pos = end;
    if (pos < html.length) {
      setTimeout(write_piece, 0);
      return;
    }
    doc.close();
    new Rows_shown(doc, html).add(doc.getElementsByTagName("table"), cut.tables);
  }
  write_piece();
}

// The end of a piece of about `size` characters from `pos`: before a "<",
// so that no tag is cut, or the end of the text.
function piece_end(html, pos, size) {
  if (pos + size >= html.length) return html.length;
  var k = html.indexOf("<", pos + size);
  return k < 0 ? html.length : k;
}

// Reads the markup of a page, or of some rows of a table, in order, and
// gives the part of it that is written: the rows of a table beyond its
// first FIRST_ROWS (not counting a heading row) are held back. Every table
// written gets a record, in the order of the document: where each of its
// rows begins (kept for a table with rows held back), where its end tag
// begins, and whether its first row is a heading row (no data cell). The
// page's writer escapes every "<" of a text or attribute, so a "<" always
// opens a tag.
var PAGE_TAG = /<(table|tr|td)\b|<\/table>/g;

function Page_cut(html) {
  this.html = html;
  this.open = [];      // the record of each table open here (null: not written), innermost last
  this.tables = [];    // the record of every table written
  this.copyFrom = 0;   // where the text not yet written begins; -1 while rows are held back
}

// The written part of the text from `from` to `to`, which is the end of
// the text or a "<". The parts are taken in order.
Page_cut.prototype.take = function (from, to) {
  var html = this.html;
  var out = "";
  if (this.copyFrom >= 0) this.copyFrom = from;
  PAGE_TAG.lastIndex = from;
  for (var m = PAGE_TAG.exec(html); m !== null && m.index < to; m = PAGE_TAG.exec(html)) {
    var at = m.index;
    var t = this.open.length ? this.open[this.open.length - 1] : null;
    if (m[1] === undefined) {
      this.open.pop();
      if (t === null) continue;
      t.end = at;
      if (t.held) this.copyFrom = at;
      else t.starts = null;
    } else if (m[1] === "table") {
      // A table without content is one tag ending in "/>".
      if (html.charAt(html.indexOf(">", at) - 1) === "/") continue;
      var rec = this.copyFrom >= 0 ? { starts: [], end: -1, heading: true, held: false } : null;
      if (rec) this.tables.push(rec);
      this.open.push(rec);
    } else if (t === null) {
      // a row or cell of a table that is not written, or of none
    } else if (m[1] === "tr") {
      t.starts.push(at);
      if (t.starts.length - (t.heading ? 1 : 0) === FIRST_ROWS + 1) {
        out += html.substring(this.copyFrom, at);
        this.copyFrom = -1;
        t.held = true;
      }
    } else if (t.starts.length === 1) {
      t.heading = false;
    }
  }
  if (this.copyFrom >= 0) {
    out += html.substring(this.copyFrom, to);
    this.copyFrom = to;
  }
  return out;
};

// The tables of a page whose rows are held back: each gets a bar, and the
// rows it shows follow the page's scrolling and the bar's buttons.
function Rows_shown(doc, html) {
  this.doc = doc;
  this.html = html;
  this.tables = [];
  var self = this;
  var win = doc.defaultView;
  var pending = false;
  var check = function () {
    pending = false;
    self.show_near();
  };
  win.addEventListener("scroll", function () {
    if (pending) return;
    pending = true;
    win.requestAnimationFrame(check);
  });
  win.addEventListener("resize", check);
}

// Gives every table whose record holds rows back its bar; the tables and
// the records are in the same order.
Rows_shown.prototype.add = function (tables, recs) {
  var list = Array.prototype.slice.call(tables);
  for (var i = 0; i < recs.length && i < list.length; i++) {
    if (recs[i].held) this.attach(list[i], recs[i]);
  }
  this.show_near();
};

Rows_shown.prototype.attach = function (table, rec) {
  var doc = this.doc;
  var self = this;
  var wrap = doc.createElement("div");
  wrap.className = ROW_BAR_CLASS + "-table";
  var bar = doc.createElement("div");
  bar.className = ROW_BAR_CLASS;
  table.parentNode.insertBefore(wrap, table);
  wrap.appendChild(bar);
  wrap.appendChild(table);
  var first = rec.heading ? 1 : 0;
  var t = { table: table, rec: rec, bar: bar, first: first, count: rec.starts.length - first,
            from: 0, to: Math.min(FIRST_ROWS, rec.starts.length - first), label: doc.createElement("span") };
  bar.appendChild(t.label);
  var button = function (text, go) {
    var b = doc.createElement("button");
    b.type = "button";
    b.textContent = text;
    b.addEventListener("click", go);
    bar.appendChild(b);
  };
  button("first", function () { self.go(t, 0, "top"); });
  button("previous", function () { self.go(t, Math.max(t.from - MORE_ROWS, 0), "top"); });
  button("next", function () { self.go(t, t.to, "top"); });
  button("last", function () { self.go(t, t.count - MORE_ROWS, "end"); });
  bar.appendChild(doc.createTextNode(" row:"));
  var field = doc.createElement("input");
  field.type = "text";
  field.size = 9;
  var goToRow = function () {
    var n = parseInt(field.value.replace(/[^0-9]/g, ""), 10);
    if (n > 0) self.go(t, n - 1, "row");
  };
  field.addEventListener("keydown", function (ev) {
    if (ev.key === "Enter") goToRow();
  });
  bar.appendChild(field);
  button("show", goToRow);
  this.tables.push(t);
  this.label(t);
};

// The bar's text: how many rows the table has and which are shown.
Rows_shown.prototype.label = function (t) {
  var n = function (x) { return x.toLocaleString("en-US"); };
  t.label.textContent = "Rows " + n(t.from + 1) + " to " + n(t.to) + " of " + n(t.count) + " shown" +
                        (t.to < t.count ? "; scrolling down shows more." : ".");
};

// Where row i of a table's data rows begins in the answer's text (its end
// tag for the row after the last).
Rows_shown.prototype.row_start = function (t, i) {
  return i < t.count ? t.rec.starts[i + t.first] : t.rec.end;
};

// Adds the rows from..to of a table after the rows it shows; a table
// among them whose rows are held back gets its own bar.
Rows_shown.prototype.append = function (t, from, to) {
  var cut = new Page_cut(this.html);
  var body = t.table.tBodies[0];
  var before = t.table.rows.length;
  body.insertAdjacentHTML("beforeend", cut.take(this.row_start(t, from), this.row_start(t, to)));
  t.to = to;
  var inner = [];
  for (var i = before; i < t.table.rows.length; i++) {
    inner.push.apply(inner, t.table.rows[i].getElementsByTagName("table"));
  }
  if (cut.tables.some(function (r) { return r.held; })) this.add(inner, cut.tables);
};

// Shows MORE_ROWS rows of a table from row i on (fewer at its end) in
// place of those it shows, and scrolls to the table's top, to its end or
// to row i.
Rows_shown.prototype.go = function (t, i, where) {
  i = Math.max(Math.min(i, t.count - 1), 0);
  var rows = t.table.rows;
  if (rows.length > t.first) {
    var range = this.doc.createRange();
    range.setStartBefore(rows[t.first]);
    range.setEndAfter(rows[rows.length - 1]);
    range.deleteContents();
  }
  t.from = i;
  this.append(t, i, Math.min(i + MORE_ROWS, t.count));
  this.label(t);
  if (where === "end") rows[rows.length - 1].scrollIntoView({ block: "end" });
  else if (where === "row") rows[t.first].scrollIntoView({ block: "start" });
  else t.bar.parentNode.scrollIntoView({ block: "start" });
};

// Adds the next MORE_ROWS rows to a table whose last shown row is less
// than two screens below the bottom of the screen (and itself shown: the
// rows of a table inside a row that is not shown wait for that row).
Rows_shown.prototype.show_near = function () {
  var screen = this.doc.defaultView.innerHeight;
  var self = this;
  this.tables = this.tables.filter(function (t) { return t.table.isConnected; });
  this.tables.forEach(function (t) {
    if (t.to >= t.count) return;
    var last = t.table.rows[t.table.rows.length - 1];
    if (!last || last.getClientRects().length === 0) return;
    if (last.getBoundingClientRect().top < 3 * screen) {
      self.append(t, t.to, Math.min(t.to + MORE_ROWS, t.count));
      self.label(t);
    }
  });
};

// The structure-diagram pages read the chart data from the window's name.
function show_structure_diagram(text) {
  var w = velkState.diagramWindow;
  if (!w || w.closed) return;
  var doc = w.document;
  doc.open();
  doc.close();
  var pre = doc.createElement("pre");
  pre.textContent = text;
  doc.body.appendChild(pre);
  w.name = text;
  w.location.href = new URL("DiagrammSelect.html", window.location.href).href;
}

// A fresh frame "directout" in the frame block; a frame without scripts
// when asked.
function fresh_frame(noScripts) {
  var direct = $("direct");
  while (direct.firstChild) direct.removeChild(direct.firstChild);
  var frame = document.createElement("iframe");
  frame.name = "directout";
  frame.id = "directout";
  if (noScripts) frame.setAttribute("sandbox", "allow-same-origin");
  direct.appendChild(frame);
  return frame;
}

function frame_document() {
  var frame = $("directout");
  return frame.contentDocument || frame.contentWindow.document;
}

// ------------------------------------------------------------ error lines

// Run errors name their program line after "Zeile: ". As the pattern
// .*Zeile: (\d+).* does, this takes the first line that holds "Zeile: " and
// a digit, and in it the last such place; but it reads the text once
// (the pattern tries every start on a long line without a match).
var ERROR_LINE_KEY = "Zeile: ";

function digit_at(text, i) {
  var c = text.charCodeAt(i);
  return c >= 48 && c <= 57;
}

// The next place of "Zeile: " followed by a digit from i on, or -1.
function next_error_key(text, i) {
  var at = text.indexOf(ERROR_LINE_KEY, i);
  while (at >= 0 && !digit_at(text, at + ERROR_LINE_KEY.length)) at = text.indexOf(ERROR_LINE_KEY, at + 1);
  return at;
}

// End of the line that holds position i: its first line terminator as the
// pattern's "." knows them, or the end of the text.
function line_end(text, i) {
  var end = text.length;
  ["\n", "\r", "\u2028", "\u2029"].forEach(function (t) {
    var k = text.indexOf(t, i);
    if (k >= 0 && k < end) end = k;
  });
  return end;
}

function error_line_number(text) {
  var at = next_error_key(text, 0);
  if (at < 0) return 0;
  var end = line_end(text, at);
  for (var k = next_error_key(text, at + 1); k >= 0 && k < end; k = next_error_key(text, k + 1)) at = k;
  var i = at + ERROR_LINE_KEY.length;
  var j = i;
  while (digit_at(text, j)) j++;
  return parseInt(text.substring(i, j), 10);
}

// Selects line n of the editor: from the line feed before it (the start for
// line 1) to the line feed that ends it, or to the end of the text.
function select_line(editor, n) {
  var text = editor.value;
  var feeds = [];
  for (var i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) feeds.push(i);
  var start = 0;
  if (n > 1 && feeds.length > 0) start = feeds[Math.min(n - 2, feeds.length - 1)];
  var end = text.length;
  for (var k = 0; k < feeds.length; k++) {
    if (feeds[k] > start || (n <= 1 && feeds[k] >= start)) { end = feeds[k]; break; }
  }
  editor.focus();
  editor.setSelectionRange(start, end);
}

function mark_error_line(answer, editor) {
  var n = error_line_number(answer);
  if (n > 0 && editor) select_line(editor, n);
}

// Called by the error page of the form run, shown in the frame of the start page.
function error_line() {
  var el = document.getElementById("error");
  if (!el) return;
  var n = error_line_number(el.textContent);
  if (n <= 0) return;
  var editor = null;
  try {
    if (window.parent && window.parent !== window) editor = window.parent.document.getElementById("velk");
  } catch (e) { editor = null; }
  if (!editor) {
    try {
      if (window.top.frames.length > 0) editor = window.top.frames[0].document.getElementById("velk");
    } catch (e) { editor = null; }
  }
  if (editor) select_line(editor, n);
}

// ------------------------------------------------------------ image view

// The picture of a result: the HTML output draws the result, tagged COLL11,
// as an SVG picture; the form run answers the page into the frame.
var IMAGE_ADDITION = "\ntag0  COLL11 \nFORMAT:=<TAB!\nSELECT,TYPE,STYLEl m\nCOLL11  svg\n!TAB> \n ";

function image_run(width, meta, program) {
  velkState.view = "bild";
  // The picture goes into the frame; what the output area still shows is
  // no longer the last run's output.
  velkState.outputForm = "html";
  fresh_frame();
  show_frame_view();
  $("hiddenvelk").value = "html\n" + width + "\n" + meta + "\n" + program + IMAGE_ADDITION;
  $("hiddenvelkform").submit();
}

// ------------------------------------------------------ chart page messages

function on_message(ev) {
  if (ev.origin !== window.location.origin) return;
  var data = ev.data;
  if (data === "@parent" || data === "@opener") {
    if (ev.source) ev.source.postMessage(chart_request_answer(), window.location.origin);
  } else if (typeof data === "string" && data.indexOf("@scheme:") === 0) {
    $("outputmeta").value = data.substring("@scheme:".length);
  }
}

function chart_request_answer() {
  return { type: $("diagramm-type").value, val: output_text() };
}

// ------------------------------------------------------------ new window

var WINDOW_BODY = '<body class="ALL" style="font-family:monospace;width:100%;height:100%;margin:0">';

function new_window() {
  var view = velkState.view;
  if (view === "diagram2022") {
    var cw = window.open("chart2022/pie.html", "_blank");
    if (cw) {
      var msg = chart_request_answer();
      cw.addEventListener("load", function () { cw.postMessage(msg, window.location.origin); });
    }
    return;
  }
  var w = window.open("", "_blank");
  if (!w) return;
  var doc = w.document;
  if (view === "web") {
    // As in the frame: the first rows at once, the others by the bars.
    write_web_page(doc, output_text(), WINDOW_BODY, function () { return !w.closed; });
  } else if (view === "bild") {
    doc.open();
    doc.write("<html><head></head>" + WINDOW_BODY + frame_document().body.innerHTML + "</body></html>");
    doc.close();
  } else {
    doc.open();
    doc.write("<html><head><title>ve+k</title></head>" + WINDOW_BODY + "</body></html>");
    doc.close();
    var area = doc.createElement("textarea");
    area.id = "output-all";
    area.readOnly = true;
    area.setAttribute("wrap", "off");
    area.style.cssText = "width:100%;height:100%;box-sizing:border-box;font-family:monospace;" +
                         "background-color:rgb(200,200,200);border:0";
    area.value = $("outputmeta").value + "\n" + output_text() + "\n";
    doc.body.appendChild(area);
  }
}

// Leaving the page (reload, another address, closing it) asks first while
// the editor holds a text that was changed since it was last loaded or saved.
function before_unload(ev) {
  if ($("velk").value === velkState.editorSaved) return;
  ev.preventDefault();
  ev.returnValue = "";
}

// ---------------------------------------------------------------- load

function show_load() {
  $("main").style.display = "none";
  $("load_tab").style.display = "";
  list_files();
}

function hide_load() {
  $("load_tab").style.display = "none";
  $("main").style.display = "";
}

// The server lists names as a script array literal, ["a.tab", "b.tab"];
// it is taken apart here instead of being run, since the names are not
// escaped and a file name could otherwise inject script.
function parse_name_list(answer) {
  var open = answer.indexOf("[");
  var close = answer.lastIndexOf("]");
  if (open < 0 || close <= open) return [];
  var inner = answer.substring(open + 1, close);
  if (inner.length < 2 || inner.charAt(0) !== '"' || inner.charAt(inner.length - 1) !== '"') return [];
  return inner.substring(1, inner.length - 1).split('", "');
}

// Opening the panel and choosing another kind of file each ask for a list;
// only the answer to the latest request is shown (an earlier one that comes
// late would show the files of the kind chosen before).
var listRequests = 0;

function list_files() {
  var suffix = $("load_dir_select").value;
  var request = ++listRequests;
  return post("file.cgi", "dir\n" + suffix + "\n").then(function (answer) {
    if (request !== listRequests) return;
    var names = parse_name_list(answer).sort();
    var files = $("files");
    while (files.firstChild) files.removeChild(files.firstChild);
    names.forEach(function (name) {
      var a = document.createElement("a");
      a.href = "#";
      a.textContent = name;
      a.addEventListener("click", function (ev) {
        ev.preventDefault();
        load_file(name);
      });
      files.appendChild(a);
      files.appendChild(document.createElement("br"));
    });
  }, requestFailed);
}

// Loading a file puts its text in the editor's place: a program changed
// since it was last loaded or saved is only replaced when the user agrees,
// as leaving the page asks first. Declined, the load panel stays open.
function load_file(name) {
  if ($("velk").value !== velkState.editorSaved &&
      !confirm("The program in the editor has changes that are not saved. Replace it by \"" + name + "\"?")) {
    return Promise.resolve();
  }
  hide_load();
  var flag = $("openForEdit").checked ? "true" : "false";
  return post("file.cgi", "open\n" + name + "\n" + flag + "\n").then(function (answer) {
    $("velk").value = answer;
    velkState.editorSaved = $("velk").value;
    velkState.editedFile = flag === "true" && table_form(name) !== null ? name : null;
    var field = $("filename");
    if (field) field.value = name;
  }, requestFailed);
}

// ---------------------------------------------------------------- save

function ends_with(name, suffix) {
  return name.length >= suffix.length && name.substring(name.length - suffix.length) === suffix;
}

// Of the meta text of an hsq file only its META block, or its first line, is kept.
function hsq_meta(meta) {
  if (meta.indexOf("<META!") === 0) {
    var end = meta.indexOf("!META>");
    return end < 0 ? meta : meta.substring(0, end + "!META>".length);
  }
  var lf = meta.indexOf("\n");
  return lf < 0 ? meta : meta.substring(0, lf);
}

// The output form that a table file of this name holds (its suffix word),
// or null for a name that is no table file.
function table_form(name) {
  var s3 = name.substring(Math.max(name.length - 3, 0));
  var s4 = name.substring(Math.max(name.length - 4, 0));
  if (TABLE_SUFFIXES4.indexOf(s4) >= 0) return s4;
  if (TABLE_SUFFIXES3.indexOf(s3) >= 0) return s3;
  return null;
}

// Why the output areas must not be saved under a table name: a table file
// holds only the output form its suffix names, else every later read of it
// fails. Null when they may be saved.
function form_refusal(name, form) {
  var have = velkState.outputForm;
  // A run of the right form that failed is not mended by running it again.
  if (have === "failure") {
    return "Not saved: the last run failed, so there is no table to save as \"" + name + "\": " +
           velkState.lastFailure;
  }
  var why = have === null ? "there is no run output yet"
          : have === "" ? "the output area holds runs of different output forms"
          : have !== form ? "the last run's output form is \"" + have + "\""
          : null;
  if (why === null) {
    // Without its scheme ("no") or without its rows ("only") an answer is
    // no table file that reads back.
    var meta = velkState.outputMetaMode;
    // The server shows a table text that would not read back as a file,
    // and says why.
    if (meta !== "no" && meta !== "only") {
      var mark = velkState.outputNotSaveable;
      return mark === null ? null : "Not saved: \"" + name + "\" would not read back: " + mark;
    }
    return "Not saved: \"" + name + "\" would not read back with the meta mode \"" + meta +
           "\". Run the program with the meta mode \"both\" or \"normal\" first.";
  }
  return "Not saved: \"" + name + "\" needs the output form \"" + form + "\", but " + why +
         ". Run the program with output " + form + " first.";
}

// Whether a save of this name writes the editor's text: a program, or the
// table file that was opened for edit under this name.
function saves_editor(name) {
  return ends_with(name, "velk") || (velkState.editedFile !== null && velkState.editedFile === name);
}

// The content saved under a name, or null when the name's kind is unknown.
// A .json file is the JSON text alone, which other programs read: the META
// block of an answer in the meta mode "both" is no part of it.
function save_content(name) {
  if (saves_editor(name)) return $("velk").value;
  var form = table_form(name);
  if (form === null) return null;
  if (form === "json") return output_text();
  var meta = $("outputmeta").value;
  if (form === "hsq" || form === "hsqh") meta = hsq_meta(meta);
  return meta + "\n" + output_text();
}

function save() {
  var name = $("filename").value;
  var form = saves_editor(name) ? null : table_form(name);
  var refusal = form === null ? null : form_refusal(name, form);
  if (refusal !== null) {
    alert(refusal);
    return Promise.resolve();
  }
  return post("file.cgi", "exist\n" + name + "\n").then(function (answer) {
    if (answer === "yes" && !confirm("Overwrite \"" + name + "\" ?")) return;
    var content = save_content(name);
    if (content === null) {
      alert("Attempting to save from unknown source has failed.");
      return;
    }
    return post("file.cgi", "save\n" + name + "\n" + content).then(function (saved) {
      var wrote = saved === "wrote the file \"" + name + "\"";
      if (wrote && saves_editor(name)) velkState.editorSaved = content;
      // What the META block said and the JSON file does not keep.
      if (wrote && form === "json" && $("outputmeta").value.indexOf("<META!") === 0)
        saved += " (the JSON text alone: the kinds of collections and values that its META block names are not " +
                 "kept; its values read back typed by their texts)";
      alert(saved);
    }, requestFailed);
  }, requestFailed);
}
