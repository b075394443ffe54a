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
// shown or changed, the view only the blocks of lines near what is on the
// screen. Such a text is kept in velkState.outputText, not in the hidden
// text area.
var LONG_OUTPUT_LINES = 5000;
var VIEW_BLOCK_LINES = 500;

// Rows of a table in a "web" page beyond the first FIRST_ROWS are held back
// (not laid out) until the page is scrolled near them, MORE_ROWS at a time:
// a table of many thousand rows would keep the browser busy for seconds.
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
    return resp.text().then(function (text) {
      return { text: text, notSaveable: mark === null ? null : decodeURIComponent(mark) };
    });
  });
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
  $("output-view").addEventListener("keydown", view_keydown);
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
  if (long && !view.firstChild) fill_view(view, velkState.outputText);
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
  view.textContent = "";
  if (!long) output.value = text;
  if (!visible) return;
  show_text_view();
  if (offset <= 0) return;
  if (long) view.scrollTop = lines_before(text, offset) * view_line_height(view);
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

// The output view holds the text in blocks of VIEW_BLOCK_LINES lines. The
// browser lays out only the blocks near the screen (content-visibility);
// the others take the size of their lines (their number and the longest),
// so that the scroll bars are right before they are ever shown.
function fill_view(view, text) {
  var lineHeight = view_line_height(view);
  var charWidth = view_char_width(view);
  var blocks = document.createDocumentFragment();
  var pos = 0;
  for (;;) {
    var from = pos;
    var lines = 0;
    var widest = 0;
    var end = -1;
    while (lines < VIEW_BLOCK_LINES) {
      end = text.indexOf("\n", pos);
      var stop = end < 0 ? text.length : end;
      if (stop - pos > widest) widest = stop - pos;
      lines++;
      if (end < 0) break;
      pos = end + 1;
    }
    var block = document.createElement("div");
    block.textContent = text.substring(from, end < 0 ? text.length : end);
    block.style.containIntrinsicSize = "auto " + Math.ceil(widest * charWidth) + "px auto " +
                                       lines * lineHeight + "px";
    blocks.appendChild(block);
    if (end < 0) break;
  }
  view.appendChild(blocks);
}

// Ctrl+A in the output view selects its text, as it does in a text area.
function view_keydown(ev) {
  if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && (ev.key === "a" || ev.key === "A")) {
    ev.preventDefault();
    var range = document.createRange();
    range.selectNodeContents($("output-view"));
    var sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
  }
}

// ------------------------------------------------------------ web pages

// A "web" page goes into a fresh frame, written into its document piece by
// piece, so that the first rows are on the screen at once and the page
// answers keys and clicks while the rest is read; the frame runs no
// scripts. Rows beyond the first FIRST_ROWS of a table are held back by a
// style rule and shown as the page is scrolled near them.
var WEB_FIRST_PIECE = 1 << 16;
var WEB_PIECE = 1 << 20;
var HELD_ROWS_STYLE = "<style>tr:nth-child(n+" + (FIRST_ROWS + 1) +
                      "):not([data-shown]) { display: none }</style>";

function show_web_page(html) {
  var frame = fresh_frame(true);
  var doc = frame.contentDocument;
  doc.open();
  doc.write(HELD_ROWS_STYLE);
  var pos = 0;
  function write_piece() {
    // A later run has put another frame in its place.
    if (!frame.isConnected) return;
    var end = Math.min(html.length, pos + (pos === 0 ? WEB_FIRST_PIECE : WEB_PIECE));
    doc.write(html.substring(pos, end));
    pos = end;
    if (pos < html.length) {
      setTimeout(write_piece, 0);
      return;
    }
    doc.close();
    watch_held_rows(doc);
  }
  write_piece();
}

// Follows the scrolling of a page with held-back rows and shows them as
// they come near.
function watch_held_rows(doc) {
  var win = doc.defaultView;
  // The first held-back row of every table that has any.
  var firstHeld = doc.querySelectorAll("tr:nth-child(" + (FIRST_ROWS + 1) + ")");
  var tables = [];
  for (var i = 0; i < firstHeld.length; i++) {
    tables.push({ rows: firstHeld[i].parentNode.children, shown: FIRST_ROWS });
  }
  if (tables.length === 0) return;
  var pending = false;
  function check() {
    pending = false;
    tables = tables.filter(function (t) { return show_near_rows(t, win.innerHeight); });
  }
  win.addEventListener("scroll", function () {
    if (pending) return;
    pending = true;
    win.requestAnimationFrame(check);
  });
  win.addEventListener("resize", check);
  check();
}

// Shows the next MORE_ROWS rows of a table when its last shown row is less
// than two screens below the bottom of the screen (and itself shown: the
// rows of a table inside a held-back row wait for that row). Whether the
// table still holds rows back.
function show_near_rows(t, screen) {
  var last = t.rows[t.shown - 1];
  if (!last || last.getClientRects().length === 0) return t.shown < t.rows.length;
  if (last.getBoundingClientRect().top < 3 * screen) {
    var end = Math.min(t.shown + MORE_ROWS, t.rows.length);
    for (var i = t.shown; i < end; i++) t.rows[i].setAttribute("data-shown", "");
    t.shown = end;
  }
  return t.shown < t.rows.length;
}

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
    doc.open();
    doc.write(output_text().replace(/<body[^>]*>/i, WINDOW_BODY));
    doc.close();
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

function list_files() {
  var suffix = $("load_dir_select").value;
  return post("file.cgi", "dir\n" + suffix + "\n").then(function (answer) {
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

function load_file(name) {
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
