// Multi-diagram page: asks the start page (its parent frame or the window
// that opened it) for the chart data of the last run and draws one chart per
// group of rows and data set, of the type chosen on the start page (pie,
// line or bar), with Chart.js 3.
//
// Chart data: blank-separated words.
//   #0 columns levels      #1 scheme words ...
//   #2 identifier name type level   (once per column)
//   #3 level columns ...            (pairs, once per level)
//   $                               end of the head
//   #n value ...                    one row of level n

"use strict";

var BASE_COLOURS = [[0, 0, 255], [255, 0, 0], [255, 255, 0], [0, 255, 0], [255, 0, 255], [0, 255, 255],
                    [127, 0, 255], [255, 127, 0], [0, 255, 127], [0, 127, 255], [255, 0, 127], [127, 255, 0],
                    [0, 63, 255], [255, 0, 63], [63, 255, 0], [0, 255, 63]];
var STRENGTHS = [1.000, 0.500, 0.750, 0.250, 0.875, 0.625, 0.375, 0.125];
var LABEL_TYPES = ["WORT", "TEXT", "ONR"];
var NUMBER_TYPES = ["ZAHL", "PZAHL", "RATIO"];
var SMALL_TABLE_HEAD = "#446644";
var NOTHING_TO_DRAW = "The result has no numbers to draw.";

// The colour of the value at index i of a chart.
function valueColour(i) {
  var base = BASE_COLOURS[i % 16];
  var f = STRENGTHS[Math.floor(i / 8) % 8];
  return "rgb(" + [base[0] * f, base[1] * f, base[2] * f].join(", ") + ")";
}

// ------------------------------------------------------------ the start page

function askers() {
  var w = [];
  if (window.parent && window.parent !== window) w.push(window.parent);
  if (window.opener && w.indexOf(window.opener) < 0) w.push(window.opener);
  return w;
}

function tellAskers(message) {
  askers().forEach(function (w) {
    try { w.postMessage(message, window.location.origin); } catch (e) { /* gone */ }
  });
}

function askForData() {
  if (window.parent && window.parent !== window) window.parent.postMessage("@parent", window.location.origin);
  if (window.opener) {
    try { window.opener.postMessage("@opener", window.location.origin); } catch (e) { /* gone */ }
  }
}

window.addEventListener("message", function (ev) {
  if (ev.origin !== window.location.origin) return;
  var d = ev.data;
  if (d && typeof d === "object" && typeof d.val === "string") drawAll(d.type || "pie", d.val);
});

window.addEventListener("load", askForData);

// ------------------------------------------------------------ reading

// Reads chart data into its head and its groups of rows.
function readChart(text) {
  var words = String(text).split(/\s+/).filter(function (w) { return w !== ""; });
  var chart = { scheme: "", columns: [], levelSizes: {}, groups: {} };
  var state = "start";
  var scheme = [];
  var i = 0;
  var schemeDone = function () {
    if (state === "scheme") {
      chart.scheme = scheme.join(" ");
      tellAskers("@scheme:" + chart.scheme);
    }
  };
  for (; i < words.length; i++) {
    var w = words[i];
    if (w === "$") { schemeDone(); state = "table"; i++; break; }
    if (w === "#0") { schemeDone(); state = "dimensions"; continue; }
    if (w === "#1") { state = "scheme"; continue; }
    if (w === "#2") {
      schemeDone();
      state = "columns";
      chart.columns.push({ id: words[i + 1], name: words[i + 2] || "", type: words[i + 3] || "",
                           level: parseInt(words[i + 4], 10) || 0 });
      i += 4;
      continue;
    }
    if (w === "#3") { schemeDone(); state = "subdims"; continue; }
    if (state === "scheme") scheme.push(w);
    else if (state === "subdims" && i + 1 < words.length) {
      chart.levelSizes[parseInt(w, 10) || 0] = parseInt(words[i + 1], 10) || 0;
      i++;
    }
  }
  readRows(chart, words.slice(i));
  return chart;
}

// Rows of one level that follow each other under the same parent row form
// a group; a deeper level leaves the open group waiting until it comes back.
function readRows(chart, words) {
  var open = {};
  var lastLabel = {};
  var row = null;
  var finish = function () {
    if (!row) return;
    var cols = chart.columns.filter(function (c) { return c.level === row.level; });
    var label = null;
    var numbers = [];
    cols.forEach(function (c, k) {
      var v = row.values[k];
      if (LABEL_TYPES.indexOf(c.type) >= 0) { if (label === null) label = v; }
      else if (NUMBER_TYPES.indexOf(c.type) >= 0) numbers.push({ name: c.name, value: v });
    });
    if (label === null) label = "_";
    lastLabel[row.level] = label;
    var g = open[row.level];
    if (!g) {
      var list = chart.groups[row.level] || (chart.groups[row.level] = []);
      g = { title: row.level === 0 ? "TABMENT" : (lastLabel[row.level - 1] || "TABMENT"),
            number: list.length, labels: [], sets: {}, setNames: [] };
      list.push(g);
      open[row.level] = g;
    }
    g.labels.push(label);
    numbers.forEach(function (n) {
      if (!(n.name in g.sets)) { g.sets[n.name] = []; g.setNames.push(n.name); }
      g.sets[n.name].push(n.value === "_" ? null : parseFloat(n.value));
    });
    row = null;
  };
  words.forEach(function (w) {
    var m = /^#(\d+)$/.exec(w);
    if (m) {
      finish();
      var level = parseInt(m[1], 10);
      Object.keys(open).forEach(function (l) { if (parseInt(l, 10) > level) delete open[l]; });
      row = { level: level, values: [] };
    } else if (row) {
      row.values.push(w);
    }
  });
  finish();
}

// ------------------------------------------------------------ drawing

var charts = [];

function clearCharts() {
  charts.forEach(function (c) { c.destroy(); });
  charts = [];
  var table = document.getElementById("charts");
  Array.prototype.forEach.call(table.querySelectorAll("td[id^='slot_']"), function (slot) {
    var canvas = slot.querySelector("canvas");
    while (slot.firstChild) slot.removeChild(slot.firstChild);
    if (canvas) slot.appendChild(canvas);
  });
  Array.prototype.forEach.call(table.querySelectorAll("tr.grown"), function (tr) { tr.parentNode.removeChild(tr); });
  var nothing = document.getElementById("nothing");
  if (nothing) nothing.parentNode.removeChild(nothing);
}

// Said instead of a blank page when the chart data holds no numbers.
function sayNothingToDraw() {
  var p = document.createElement("p");
  p.id = "nothing";
  p.textContent = NOTHING_TO_DRAW;
  document.body.insertBefore(p, document.body.firstChild);
}

// The cell of data set k of group g at level l; the table grows on demand.
function slot(g, l, k) {
  var id = "slot_" + g + "_" + l + "_" + k;
  var el = document.getElementById(id);
  if (el) return el;
  var table = document.getElementById("charts");
  while (table.rows.length <= g) {
    var tr = table.insertRow(-1);
    tr.className = "grown";
  }
  var outer = table.rows[g];
  while (outer.cells.length <= l) {
    var td = outer.insertCell(-1);
    td.style.verticalAlign = "top";
    td.appendChild(document.createElement("table")).insertRow(-1);
  }
  var innerRow = outer.cells[l].querySelector("table").rows[0];
  while (innerRow.cells.length <= k) {
    var cell = innerRow.insertCell(-1);
    cell.id = "slot_" + g + "_" + l + "_" + innerRow.cells.length;
    cell.style.verticalAlign = "top";
  }
  var made = innerRow.cells[k];
  made.id = id;
  return made;
}

function legendTable(labels) {
  var t = document.createElement("table");
  t.className = "legend";
  labels.forEach(function (label, i) {
    var tr = t.insertRow(-1);
    var sq = tr.insertCell(-1);
    var box = document.createElement("span");
    box.style.cssText = "display:inline-block;width:12px;height:12px;background-color:" + valueColour(i);
    sq.appendChild(box);
    tr.insertCell(-1).textContent = label;
  });
  return t;
}

// A data set of fewer than two values in the first group of the top level:
// a small table of its name and value, or a further column of the table in
// the cell before.
function smallTable(cell, prevCell, name, value) {
  var existing = prevCell ? prevCell.querySelector("table.small") : null;
  var table = existing;
  if (!table) {
    while (cell.firstChild) cell.removeChild(cell.firstChild);
    table = document.createElement("table");
    table.className = "small";
    table.style.borderCollapse = "collapse";
    table.insertRow(-1);
    table.insertRow(-1);
    cell.appendChild(table);
  }
  var th = document.createElement("th");
  th.style.cssText = "background-color:" + SMALL_TABLE_HEAD + ";color:white;padding:2px 6px";
  th.textContent = name;
  table.rows[0].appendChild(th);
  var td = table.rows[1].insertCell(-1);
  td.style.padding = "2px 6px";
  td.textContent = value === null || value === undefined ? "_" : String(value);
}

function drawChart(cell, type, title, labels, values) {
  var colours = values.map(function (v, i) { return valueColour(i); });
  var wrap = document.createElement("table");
  var tr = wrap.insertRow(-1);
  tr.insertCell(-1).appendChild(legendTable(labels));
  var holder = document.createElement("div");
  holder.className = type === "pie" ? "pie-chart-container" : "chart-container";
  if (type !== "pie") holder.style.minWidth = "480px";
  var canvas = cell.querySelector("canvas") || document.createElement("canvas");
  holder.appendChild(canvas);
  tr.insertCell(-1).appendChild(holder);
  while (cell.firstChild) cell.removeChild(cell.firstChild);
  cell.appendChild(wrap);
  var chart = new Chart(canvas, {
    type: type,
    data: { labels: labels, datasets: [{ label: title, data: values, backgroundColor: colours,
                                         borderColor: type === "line" ? "rgb(120,120,120)" : colours,
                                         pointBackgroundColor: colours }] },
    options: { responsive: true, maintainAspectRatio: false, animation: false,
               plugins: { legend: { display: false }, title: { display: true, text: title } } }
  });
  charts.push(chart);
  return chart;
}

// Draws every group and data set of the chart data.
function drawAll(type, text) {
  if (["pie", "line", "bar"].indexOf(type) < 0) type = "pie";
  clearCharts();
  var chart = readChart(text);
  var shown = 0;
  Object.keys(chart.groups).map(Number).sort(function (a, b) { return a - b; }).forEach(function (level) {
    chart.groups[level].forEach(function (g) {
      g.setNames.forEach(function (name, k) {
        var cell = slot(g.number, level, k);
        var values = g.sets[name];
        if (level === 0 && g.number === 0 && values.length < 2) {
          var prev = k > 0 ? slot(g.number, level, k - 1) : null;
          smallTable(cell, prev, name, values[0]);
          shown++;
          return;
        }
        drawChart(cell, type, g.title + "." + name, g.labels, values);
        shown++;
      });
    });
  });
  if (shown === 0) sayNothingToDraw();
}
