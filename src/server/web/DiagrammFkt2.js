// Pie functions of the pie matrix: one small pie per data row, whose
// slices are the row's values of every series (chartKreisMatrix). Builds on
// DiagrammFkt.js, DiagrammFkt1.js and Chart.js 2.

"use strict";

// The pies fill the table "matrix", a given number per line.
function chartKreisMatrix(title, s, perLine, size) {
  var table = document.getElementById("matrix");
  var caption = document.createElement("caption");
  caption.textContent = title;
  table.appendChild(caption);
  var tr = null;
  var charts = [];
  for (var i = 0; i < s.labels.length; i++) {
    if (i % perLine === 0) {
      tr = document.createElement("tr");
      table.appendChild(tr);
    }
    var td = document.createElement("td");
    var canvas = document.createElement("canvas");
    canvas.width = size;
    canvas.height = size;
    td.appendChild(canvas);
    tr.appendChild(td);
    var values = [];
    var colours = [];
    var tips = [];
    for (var k = 0; k < s.seriesNo; k++) {
      values.push(s.values[k][i]);
      colours.push(PIE_COLOURS[k % PIE_COLOURS.length]);
      tips.push(s.names[k]);
    }
    charts.push(new Chart(canvas.getContext("2d"), { type: "pie",
      data: { labels: s.names.slice(0, s.seriesNo),
              datasets: [{ label: s.labels[i], data: values, tips: tips, backgroundColor: colours,
                           borderColor: "white", borderWidth: 1 }] },
      options: pieOptions(s.labels[i]) }));
  }
  return charts;
}
