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
  editedFile: null      // table file whose text the editor holds (loaded with "open file for edit")
};

// Suffix words whose files are saved from the meta and output areas.
var TABLE_SUFFIXES3 = ["tab", "xml", "csv", "hsq"];
var TABLE_SUFFIXES4 = ["hsqh", "tabh", "json", "ment"];

// The body for the file request and the run request is a set of plain lines;
// the server reads it line by line although it is declared form-encoded.
function post(url, body) {
  return fetch(url, {
    method: "POST",
    headers: { "Content-type": "application/x-www-form-urlencoded" },
    body: body,
    credentials: "same-origin",
    cache: "no-store"
  }).then(function (resp) {
    if (resp.status !== 200) throw new Error("status " + resp.status);
    return resp.text();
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
  resize();
  $("velk").value = "";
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
  [["velk", editorH], ["outputmeta", metaH], ["output", restH], ["direct", restH]].forEach(function (p) {
    var el = $(p[0]);
    el.style.height = p[1] + "px";
    el.style.width = areaWidth;
  });
}

// ---------------------------------------------------------------- runs

function run() {
  // From now on the editor holds a program, not the text of a table file.
  velkState.editedFile = null;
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

function show_text_view() {
  $("output").style.display = "";
  $("direct").style.display = "none";
}

function show_frame_view() {
  $("output").style.display = "none";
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
  return post("calc.cgi", body).then(function (answer) {
    try {
      show_answer(answer, view, outputType);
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
  return answer.indexOf("* [") === 0 || answer.indexOf("* Syntaktischer Fehler") === 0 ||
         answer.indexOf("VelkFehler") === 0;
}

function show_answer(answer, view, outputType) {
  var parts = split_answer(answer);
  var output = $("output");
  var metaArea = $("outputmeta");
  var autoclear = $("autoclear").checked;
  var oldText = output.value;
  metaArea.value = parts.meta;
  var form = is_failure_text(answer) ? "failure" : outputType;
  if (autoclear || oldText === "") {
    output.value = parts.data;
    velkState.outputForm = form;
  } else {
    output.value = oldText + "\n" + parts.data;
    if (velkState.outputForm !== form) velkState.outputForm = form === "failure" ? form : "";
  }
  set_busy(false);
  if (autoclear) {
    output.scrollTop = 0;
    metaArea.scrollTop = 0;
  } else {
    scroll_to_offset(output, oldText.length + 1);
    metaArea.scrollTop = 0;
  }
  mark_error_line(answer, $("velk"));
  if ((view === "diagramm" || view === "diagram2022") && is_failure_text(answer)) {
    // A failure is no chart data: it stays in the output area, and the
    // window opened for the chart goes again.
    velkState.view = "tab";
    var w = velkState.diagramWindow;
    velkState.diagramWindow = null;
    if (w && !w.closed) w.close();
    return;
  }
  if (view === "web") {
    fresh_frame();
    frame_document().body.innerHTML = parts.data;
    show_frame_view();
  } else if (view === "diagramm") {
    show_structure_diagram(output.value);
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
    show_frame_view();
  }
}

// Scrolls a text area so that the character at the offset is near its top.
function scroll_to_offset(area, offset) {
  var text = area.value;
  var before = text.substring(0, offset).split("\n").length - 1;
  var lines = text.split("\n").length;
  area.scrollTop = lines > 0 ? Math.floor(area.scrollHeight * before / lines) : 0;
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

// A fresh frame "directout" in the frame block.
function fresh_frame() {
  var direct = $("direct");
  while (direct.firstChild) direct.removeChild(direct.firstChild);
  var frame = document.createElement("iframe");
  frame.name = "directout";
  frame.id = "directout";
  direct.appendChild(frame);
  return frame;
}

function frame_document() {
  var frame = $("directout");
  return frame.contentDocument || frame.contentWindow.document;
}

// ------------------------------------------------------------ error lines

// Run errors name their program line after "Zeile: ".
function error_line_number(text) {
  var m = /.*Zeile: (\d+).*/.exec(text);
  return m ? parseInt(m[1], 10) : 0;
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
  return { type: $("diagramm-type").value, val: $("output").value };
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
    doc.write($("output").value.replace(/<body[^>]*>/i, WINDOW_BODY));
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
    area.value = $("outputmeta").value + "\n" + $("output").value + "\n";
    doc.body.appendChild(area);
  }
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
  var why = have === null ? "there is no run output yet"
          : have === "failure" ? "the last run ended in a failure"
          : have === "" ? "the output area holds runs of different output forms"
          : have !== form ? "the last run's output form is \"" + have + "\""
          : null;
  if (why === null) return null;
  return "Not saved: \"" + name + "\" needs the output form \"" + form + "\", but " + why +
         ". Run the program with output " + form + " first.";
}

// Whether a save of this name writes the editor's text: a program, or the
// table file that was opened for edit under this name.
function saves_editor(name) {
  return ends_with(name, "velk") || (velkState.editedFile !== null && velkState.editedFile === name);
}

// The content saved under a name, or null when the name's kind is unknown.
function save_content(name) {
  if (saves_editor(name)) return $("velk").value;
  var form = table_form(name);
  if (form === null) return null;
  var meta = $("outputmeta").value;
  if (form === "hsq" || form === "hsqh") meta = hsq_meta(meta);
  return meta + "\n" + $("output").value;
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
      alert(saved);
    }, requestFailed);
  }, requestFailed);
}
