// Chart functions of the structure-diagram pages. The start page hands the
// chart data of a run over in the window's name; every chart page reads it
// with readChartData, turns it into series with chartSeries and draws it
// with the chart function for its kind and number of series (chartBalken1
// ... chartBalken10, chartBalken1H ..., chartBalken1S ..., chartLinien1 ...,
// chartKreis1 ... chartKreis3), all built on Chart.js 2.
//
// Chart data: blank-separated words.
//   #0 columns levels      #1 title words ...
//   #2 position name type level   (once per column)
//   #3 level columns             (once per level)
//   $                            end of the head
//   #n value ...                 one data row of level n
// Columns named RED..., GREEN..., BLUE... colour the value columns after them;
// the value "_" stands for no value.

"use strict";

var MAX_SERIES = 10;
var NO_VALUE_COLOUR = "rgb(220,220,200)";
var BAR_COLOURS = ["rgb(80,200,230)", "rgb(60,150,240)", "rgb(40,100,250)", "rgb(20,50,250)", "rgb(20,50,150)"];
var PIE_COLOURS = ["rgb(250,0,0)", "rgb(0,0,139)", "rgb(139,58,58)", "rgb(0,139,69)", "rgb(26,26,26)",
                   "rgb(139,90,0)", "rgb(208,32,144)", "rgb(0,0,255)", "rgb(255,140,0)", "rgb(105,139,105)"];
var LABEL_TYPES = ["WORT", "TEXT", "ONR"];
var NUMBER_TYPES = ["ZAHL", "PZAHL", "RATIO"];

function isColourName(name, prefix) { return name.indexOf(prefix) === 0; }

// ------------------------------------------------------------ reading

// Reads chart data into { title, columnsNo, levelsNo, columns, levelSizes, rows }.
function readChartData(text) {
  var words = String(text || "").split(/\s+/).filter(function (w) { return w !== ""; });
  var d = { title: "", columnsNo: 0, levelsNo: 0, columns: [], levelSizes: {}, rows: [] };
  var i = 0;
  var titleWords = [];
  while (i < words.length && words[i] !== "$") {
    var w = words[i];
    if (w === "#0") {
      d.columnsNo = parseInt(words[i + 1], 10) || 0;
      d.levelsNo = parseInt(words[i + 2], 10) || 0;
      i += 3;
    } else if (w === "#1") {
      i++;
      while (i < words.length && words[i] !== "#2" && words[i] !== "#3" && words[i] !== "$") titleWords.push(words[i++]);
    } else if (w === "#2") {
      d.columns.push({ pos: parseInt(words[i + 1], 10), name: words[i + 2] || "", type: words[i + 3] || "",
                       level: parseInt(words[i + 4], 10) || 0 });
      i += 5;
    } else if (w === "#3") {
      d.levelSizes[parseInt(words[i + 1], 10) || 0] = parseInt(words[i + 2], 10) || 0;
      i += 3;
    } else {
      i++;
    }
  }
  d.title = titleWords.join(" ");
  i++;
  var row = null;
  for (; i < words.length; i++) {
    var m = /^#(\d+)$/.exec(words[i]);
    if (m) {
      row = { level: parseInt(m[1], 10), values: [] };
      d.rows.push(row);
    } else if (row) {
      row.values.push(words[i]);
    }
  }
  return d;
}

// The chart data of this window: the window's name, from its first "$" word on.
function windowChartData() { return readChartData(window.name); }

// A colour from three colour values: three values between 0 and 1 are
// scaled to 255, others are used as they are.
function rgbColour(r, g, b, scale) {
  var v = [parseFloat(r), parseFloat(g), parseFloat(b)];
  if (v.some(isNaN)) return null;
  if (scale !== false && v.every(function (x) { return x >= 0 && x <= 1; })) {
    v = v.map(function (x) { return Math.round(x * 255); });
  }
  return "rgb(" + v[0] + "," + v[1] + "," + v[2] + ")";
}

// What one level contributes: its label columns, its value columns and,
// for each value column, the colour columns before it (indexes in the row).
function levelLayout(d, level) {
  var cols = d.columns.filter(function (c) { return c.level === level; });
  var layout = { labels: [], values: [] };
  var colour = null;
  for (var k = 0; k < cols.length; k++) {
    var c = cols[k];
    if (isColourName(c.name, "RED") && k + 2 < cols.length &&
        isColourName(cols[k + 1].name, "GREEN") && isColourName(cols[k + 2].name, "BLUE")) {
      colour = [k, k + 1, k + 2];
      k += 2;
    } else if (LABEL_TYPES.indexOf(c.type) >= 0) {
      layout.labels.push({ index: k, name: c.name });
    } else if (NUMBER_TYPES.indexOf(c.type) >= 0) {
      layout.values.push({ index: k, name: c.name, colour: colour });
    }
  }
  return layout;
}

// Series of the chart: one x position per data row; the numbers of a row
// fill the series in column order.
function chartSeries(d, scaleColours) {
  var layouts = {};
  var seriesNo = 0;
  var labelNames = [];
  var valueNames = [];
  var hasColours = false;
  d.columns.forEach(function (c) { if (!(c.level in layouts)) layouts[c.level] = levelLayout(d, c.level); });
  Object.keys(layouts).forEach(function (l) {
    var lay = layouts[l];
    seriesNo = Math.max(seriesNo, lay.values.length);
    lay.labels.forEach(function (x) { if (labelNames.indexOf(x.name) < 0) labelNames.push(x.name); });
    lay.values.forEach(function (x) {
      if (valueNames.indexOf(x.name) < 0) valueNames.push(x.name);
      if (x.colour) hasColours = true;
    });
  });
  seriesNo = Math.min(seriesNo, MAX_SERIES);
  var s = { labels: [], values: [], colours: [], names: [], tips: [], seriesNo: seriesNo,
            hasColours: hasColours, levels: Object.keys(layouts).length,
            xTitle: labelNames.join(", "), yTitle: valueNames.join(", ") };
  for (var k = 0; k < seriesNo; k++) {
    s.values.push([]); s.colours.push([]); s.tips.push([]);
    s.names.push(valueNames[k] || "");
  }
  d.rows.forEach(function (row) {
    var lay = layouts[row.level] || { labels: [], values: [] };
    s.labels.push(lay.labels.length ? row.values[lay.labels[0].index] || "_" : "_");
    for (var k = 0; k < seriesNo; k++) {
      var col = lay.values[k];
      var raw = col ? row.values[col.index] : "_";
      var num = raw === undefined || raw === "_" ? null : parseFloat(raw);
      if (num !== null && isNaN(num)) num = null;
      var colour = null;
      if (col && col.colour) {
        colour = rgbColour(row.values[col.colour[0]], row.values[col.colour[1]], row.values[col.colour[2]], scaleColours);
      }
      if (num === null) colour = NO_VALUE_COLOUR;
      s.values[k].push(num);
      s.colours[k].push(colour);
      s.tips[k].push(col ? col.name : "");
    }
  });
  return s;
}

// ------------------------------------------------------------ drawing

// The one chart function of the family: kind is "bar", "horizontalBar",
// "stack", "line" or "pie"; the arrays hold one entry per series.
function drawChart(kind, title, labels, values, colours, names, tips, xTitle, yTitle) {
  var canvas = document.getElementById("myChart");
  var n = values.length;
  var datasets = [];
  for (var k = 0; k < n; k++) {
    var fixed = kind === "line" ? PIE_COLOURS[k % PIE_COLOURS.length] : BAR_COLOURS[k % BAR_COLOURS.length];
    var perValue = colours[k].map(function (c, i) {
      if (kind === "pie") return c && c !== NO_VALUE_COLOUR ? c : PIE_COLOURS[i % PIE_COLOURS.length];
      return c || fixed;
    });
    var ds = { label: names[k], data: values[k], tips: tips[k] };
    if (kind === "line") {
      ds.borderColor = fixed;
      ds.backgroundColor = fixed;
      ds.pointBackgroundColor = perValue;
      ds.fill = false;
      ds.spanGaps = false;
    } else {
      ds.backgroundColor = perValue;
      ds.borderColor = kind === "pie" ? "white" : perValue;
      ds.borderWidth = 1;
    }
    datasets.push(ds);
  }
  var options = {
    responsive: false,
    animation: { duration: 0 },
    title: { display: true, text: title },
    legend: { display: false },
    tooltips: {
      callbacks: {
        afterLabel: function (item, data) {
          var ds = data.datasets[item.datasetIndex];
          return ds.tips ? ds.tips[item.index] : "";
        }
      }
    }
  };
  var type = kind === "stack" ? "bar" : kind;
  if (kind !== "pie") {
    var xAxis = { scaleLabel: { display: xTitle !== "", labelString: xTitle }, stacked: kind === "stack" };
    var yAxis = { scaleLabel: { display: yTitle !== "", labelString: yTitle }, stacked: kind === "stack",
                  ticks: { beginAtZero: true } };
    if (kind === "horizontalBar") {
      options.scales = { xAxes: [{ scaleLabel: yAxis.scaleLabel, ticks: { beginAtZero: true } }],
                         yAxes: [{ scaleLabel: xAxis.scaleLabel }] };
    } else {
      options.scales = { xAxes: [xAxis], yAxes: [yAxis] };
    }
  }
  return new Chart(canvas.getContext("2d"), { type: type, data: { labels: labels, datasets: datasets }, options: options });
}

// The named members of the family: each hands its first n series to the chart.
function makeChartFunction(kind, n) {
  return function (title, labels, values, colours, names, tips, xTitle, yTitle) {
    return drawChart(kind, title, labels, values.slice(0, n), colours.slice(0, n), names.slice(0, n),
                     tips.slice(0, n), xTitle || "", yTitle || "");
  };
}

(function defineChartFunctions() {
  for (var n = 1; n <= MAX_SERIES; n++) {
    window["chartBalken" + n] = makeChartFunction("bar", n);
    window["chartBalken" + n + "H"] = makeChartFunction("horizontalBar", n);
    window["chartBalken" + n + "S"] = makeChartFunction("stack", n);
    window["chartLinien" + n] = makeChartFunction("line", n);
  }
  for (var p = 1; p <= 3; p++) window["chartKreis" + p] = makeChartFunction("pie", p);
})();

var CHART_FUNCTION_PREFIX = { bar: "chartBalken", horizontalBar: "chartBalken", stack: "chartBalken",
                              line: "chartLinien", pie: "chartKreis" };
var CHART_FUNCTION_SUFFIX = { bar: "", horizontalBar: "H", stack: "S", line: "", pie: "" };

// Draws this window's chart data as a chart of the page's kind.
function drawWindowChart(kind, scaleColours) {
  var d = windowChartData();
  var s = chartSeries(d, scaleColours);
  var n = kind === "pie" ? Math.min(Math.max(s.seriesNo, 1), 3) : Math.max(s.seriesNo, 1);
  if (s.seriesNo === 0) {
    s.values = [[]]; s.colours = [[]]; s.names = [""]; s.tips = [[]];
  }
  if (kind !== "pie" && !s.hasColours) {
    for (var k = 0; k < s.colours.length; k++) {
      s.colours[k] = s.colours[k].map(function (c) { return c === NO_VALUE_COLOUR ? c : null; });
    }
  }
  var fn = window[CHART_FUNCTION_PREFIX[kind] + n + CHART_FUNCTION_SUFFIX[kind]];
  return fn(d.title, s.labels, s.values, s.colours, s.names, s.tips, s.xTitle, s.yTitle);
}
