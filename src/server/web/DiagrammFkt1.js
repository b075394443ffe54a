// Further pie functions of the structure diagrams, for the pie variants:
// a ring of the first series (chartKreisRing) and one pie per series
// (chartKreisSegmente). They build on DiagrammFkt.js and Chart.js 2.

"use strict";

function pieColours(colours) {
  return colours.map(function (c, i) {
    return c && c !== NO_VALUE_COLOUR ? c : PIE_COLOURS[i % PIE_COLOURS.length];
  });
}

function pieOptions(title) {
  return {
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
}

function pieDataset(s, k) {
  return { label: s.names[k], data: s.values[k], tips: s.tips[k],
           backgroundColor: pieColours(s.colours[k]), borderColor: "white", borderWidth: 1 };
}

// A ring (doughnut) of the first series on the canvas "myChart".
function chartKreisRing(title, s) {
  var canvas = document.getElementById("myChart");
  var datasets = s.seriesNo > 0 ? [pieDataset(s, 0)] : [];
  var options = pieOptions(title + (s.names[0] ? " . " + s.names[0] : ""));
  options.cutoutPercentage = 45;
  return new Chart(canvas.getContext("2d"), { type: "doughnut", data: { labels: s.labels, datasets: datasets },
                                              options: options });
}

// One pie per series, side by side in the block "charts"; each pie shows
// how the series divides over the rows.
function chartKreisSegmente(title, s, size) {
  var holder = document.getElementById("charts");
  var charts = [];
  for (var k = 0; k < s.seriesNo; k++) {
    var canvas = document.createElement("canvas");
    canvas.width = size;
    canvas.height = size;
    canvas.className = "segment";
    holder.appendChild(canvas);
    charts.push(new Chart(canvas.getContext("2d"), { type: "pie",
      data: { labels: s.labels, datasets: [pieDataset(s, k)] },
      options: pieOptions(title + " . " + s.names[k]) }));
  }
  return charts;
}
