// Editable-table page: makes the page of the output form "edit" editable,
// offers keys to add, remove, fill and empty rows and cells and to open
// nested tables, and saves the table: the scheme table (id "dtd") and the
// data table (id "table") become one escaped table text that the run
// request writes as an XML document.
//
// Before it saves, the page asks when a change would change the type of its
// column in the saved file (letters in a column of numbers) or make the
// column optional (a cell left empty, or one that held an empty text when
// the table was loaded: both are saved without a value), and it shows
// every answer of the save, a refusal or a failure too. Leaving
// the page asks first while the table has changes not saved.
//
// Classes that carry the editing state (the last word of a class attribute):
//   TBT2  header row of a tuple table (exactly one data row)
//   TBT3  data cell that holds, or may hold, a nested structure
//   TBT4  optional cell, left empty
//   TBT5  optional cell that has content

"use strict";

var BASE_TYPES = ["BOOL", "TEXT", "BAR", "ZAHL", "PZAHL", "WORT", "RATIO", "EMPTY"];
var COLLECTION_SYMBOLS = ["m", "b", "l", "?", "a", "s", "m-", "b-", "l-"];
var MAX_SCHEME_DEPTH = 32;
// A collection of a name in the scheme table's short form: the name and the
// collection symbol written together ("KINDl" for a list of KIND). Names
// are written in capitals, the symbols in small letters.
var COMPACT_COLLECTION = /^([^a-z\s(),|?]+)(m-|b-|l-|[mblas])$/;

// ------------------------------------------------------------ classes

function lastClass(el) {
  var words = (el.getAttribute("class") || "").split(/\s+/).filter(function (w) { return w !== ""; });
  return words.length ? words[words.length - 1] : "";
}

// Replaces the last class word (or sets the first one).
function setLastClass(el, cls) {
  var attr = el.getAttribute("class") || "";
  var m = /^(.*?)(\S+)(\s*)$/.exec(attr);
  if (!m) {
    if (cls) el.setAttribute("class", cls); else el.removeAttribute("class");
    return;
  }
  var rest = m[1];
  if (cls) el.setAttribute("class", rest + cls);
  else if (rest.trim() === "") el.removeAttribute("class");
  else el.setAttribute("class", rest.replace(/\s+$/, ""));
}

function isOptional(cell) {
  var c = lastClass(cell);
  return c === "TBT4" || c === "TBT5";
}

// ------------------------------------------------------------ the page

function tableOf(el) {
  while (el && el.nodeName !== "TABLE") el = el.parentNode;
  return el;
}

function ownRows(table) { return Array.prototype.slice.call(table.rows); }

function headerRow(table) { return table.rows.length ? table.rows[0] : null; }

function isTupleTable(table) {
  var h = headerRow(table);
  return h !== null && lastClass(h) === "TBT2";
}

function cellAt(node) {
  while (node && node.nodeName !== "TD" && node.nodeName !== "TH") {
    if (node.nodeName === "BODY") return null;
    node = node.parentNode;
  }
  return node;
}

function currentCell() {
  var sel = window.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  return cellAt(sel.anchorNode);
}

function nestedTable(cell) {
  for (var c = cell.firstChild; c; c = c.nextSibling) {
    if (c.nodeName === "TABLE") return c;
  }
  return cell.querySelector("table");
}

function hasBreak(cell) {
  for (var c = cell.firstChild; c; c = c.nextSibling) if (c.nodeName === "BR") return true;
  return false;
}

// A data cell takes the caret only when it ends in a line break. An empty
// cell written as a lone tag holds the page's line feed and indentation;
// that white space is no content and goes first.
function addBreak(cell) {
  if (cell.nodeName !== "TD" || cell.querySelector("td, th, table")) return;
  keepBlanks(cell);
  if (hasBreak(cell)) return;
  if (cell.children.length === 0 && /^\s*\n\s*$/.test(cell.textContent)) {
    while (cell.firstChild) cell.removeChild(cell.firstChild);
  }
  cell.appendChild(document.createElement("br"));
}

// A cell that takes text keeps its blanks as they are typed: where blanks
// collapse, the browser types a blank at the end of a text as a no-break
// space, which would be saved in its place.
function keepBlanks(cell) {
  cell.style.whiteSpace = "pre-wrap";
}

function putCaret(cell) {
  if (!cell) return;
  var sel = window.getSelection();
  var range = document.createRange();
  range.setStart(cell, 0);
  range.collapse(true);
  sel.removeAllRanges();
  sel.addRange(range);
}

function firstCellOfRow(row) { return row && row.cells.length ? row.cells[0] : null; }

// The text of a cell: its text nodes, a line feed for each line break that
// is not the cell's last node.
function cellText(cell) {
  var nodes = cell.childNodes;
  var out = "";
  for (var i = 0; i < nodes.length; i++) {
    var n = nodes[i];
    if (n.nodeType === 3) out += n.data;
    else if (n.nodeName === "BR") { if (i < nodes.length - 1) out += "\n"; }
    else if (n.nodeType === 1) {
      if (n.nodeName === "DIV" && out !== "") out += "\n";
      out += cellText(n);
    }
  }
  return out;
}

function isBlankCell(cell) {
  return cellText(cell).replace(/[\s\u00a0]/g, "") === "";
}

// ------------------------------------------------------------ schemes

// Column name of a header text: without a trailing "?" and the word after it.
function headerName(text) {
  var m = /^([\s\S]*?)\?\s*\S*\s*$/.exec(text.trim());
  return m ? m[1].trim() : text.trim();
}

function headerIsOptional(text) {
  return /\?\s*\S*\s*$/.test(text.trim());
}

// The scheme text of a name in the scheme table, or null.
function schemeTextOf(name) {
  var holder = document.getElementById("dtd");
  var table = holder ? holder.querySelector("table") : null;
  if (!table) return null;
  var rows = ownRows(table);
  for (var i = 1; i < rows.length; i++) {
    var cells = rows[i].cells;
    if (cells.length >= 2 && cellText(cells[0]).trim() === name) return cellText(cells[1]).trim();
  }
  return null;
}

// Splits a scheme text at top-level commas and bars; blanks are skipped and
// a parenthesised part stays whole.
function splitComponents(text) {
  var comps = [];
  var cur = "";
  var depth = 0;
  for (var i = 0; i < text.length; i++) {
    var ch = text.charAt(i);
    if (ch === "(") depth++;
    if (ch === ")") depth--;
    if (depth === 0 && (ch === "," || ch === "|")) {
      comps.push(cur);
      cur = "";
    } else if (!/\s/.test(ch) || depth > 0) {
      cur += ch;
    }
  }
  comps.push(cur);
  return comps.filter(function (c) { return c !== ""; });
}

function matchingParen(text) {
  var depth = 0;
  for (var i = 0; i < text.length; i++) {
    if (text.charAt(i) === "(") depth++;
    else if (text.charAt(i) === ")") { depth--; if (depth === 0) return i; }
  }
  return -1;
}

// The structure a scheme text describes: { collection, comps }, or null
// when it is no structure (a single component outside a collection).
function structureOf(text, depth) {
  depth = depth || 0;
  if (depth > MAX_SCHEME_DEPTH) return null;
  var t = text.trim();
  var collection = false;
  var compact = COMPACT_COLLECTION.exec(t);
  if (t.charAt(0) === "(" && matchingParen(t) === t.length - 1) {
    collection = true;
    t = t.substring(1, t.length - 1).trim();
    var sym = /\s(\S+)$/.exec(t);
    if (sym && COLLECTION_SYMBOLS.indexOf(sym[1]) >= 0) t = t.substring(0, sym.index);
  } else if (compact && schemeTextOf(t) === null) {
    collection = true;
    t = compact[1];
  }
  var comps = splitComponents(t);
  if (comps.length === 1) {
    var sub = schemeTextOf(headerName(comps[0]));
    if (sub !== null && BASE_TYPES.indexOf(sub) < 0 && sub !== comps[0]) {
      var inner = structureOf(sub, depth + 1);
      if (inner) return { collection: collection || inner.collection, comps: inner.comps };
    }
    return collection ? { collection: true, comps: comps } : null;
  }
  return comps.length ? { collection: collection, comps: comps } : null;
}

function structureOfName(name) {
  var text = schemeTextOf(name);
  return structureOf(text === null ? name : text, 0);
}

// An empty data cell for a column header text.
function newCell(headerText) {
  var td = document.createElement("td");
  var classes = [];
  if (structureOfName(headerName(headerText))) classes.push("TBT3");
  if (headerIsOptional(headerText)) classes.push("TBT4");
  if (classes.length) td.setAttribute("class", classes.join(" "));
  td.appendChild(document.createElement("br"));
  keepBlanks(td);
  return td;
}

// ------------------------------------------------------------ editing keys

function insertRow(cell, below) {
  var table = tableOf(cell);
  if (!table || isTupleTable(table)) return;
  var row = cell.parentNode;
  var header = headerRow(table);
  if (!header || row === header) return;
  var column = Array.prototype.indexOf.call(row.cells, cell);
  var tr = document.createElement("tr");
  Array.prototype.forEach.call(header.cells, function (h) { tr.appendChild(newCell(cellText(h))); });
  row.parentNode.insertBefore(tr, below ? row.nextSibling : row);
  putCaret(tr.cells[Math.min(Math.max(column, 0), tr.cells.length - 1)] || null);
}

function deleteRow(cell) {
  var table = tableOf(cell);
  if (!table) return;
  var row = cell.parentNode;
  if (cell.nodeName === "TH" || row === headerRow(table)) return removeNestedTable(table);
  var rows = ownRows(table);
  var i = rows.indexOf(row);
  var next = rows[i + 1] || null;
  var prev = rows[i - 1] || null;
  if (!next && !prev) return;
  row.parentNode.removeChild(row);
  putCaret(firstCellOfRow(next || prev));
}

// In the header of a nested table inside a filled optional cell the table
// goes and the cell is left empty.
function removeNestedTable(table) {
  var holder = cellAt(table.parentNode);
  if (!holder || holder.nodeName !== "TD" || lastClass(holder) !== "TBT5") return;
  while (holder.firstChild) holder.removeChild(holder.firstChild);
  holder.appendChild(document.createElement("br"));
  keepBlanks(holder);
  setLastClass(holder, "TBT4");
  putCaret(holder);
}

function toggleOptional(cell) {
  var c = lastClass(cell);
  if (c === "TBT4") setLastClass(cell, "TBT5");
  else if (c === "TBT5") setLastClass(cell, "TBT4");
}

// Opens a nested table in a cell, shaped by the scheme of its column.
function expandCell(cell) {
  var table = tableOf(cell);
  var header = table ? headerRow(table) : null;
  if (!header || cell.parentNode === header) return;
  var column = Array.prototype.indexOf.call(cell.parentNode.cells, cell);
  var h = header.cells[column];
  if (!h) return;
  var s = structureOfName(headerName(cellText(h)));
  if (!s) return;
  var wasOptional = isOptional(cell);
  var nested = document.createElement("table");
  var hr = document.createElement("tr");
  if (!s.collection) hr.setAttribute("class", "TBT2");
  var dr = document.createElement("tr");
  s.comps.forEach(function (comp) {
    var th = document.createElement("th");
    th.textContent = comp;
    hr.appendChild(th);
    dr.appendChild(newCell(comp));
  });
  nested.appendChild(hr);
  nested.appendChild(dr);
  while (cell.firstChild) cell.removeChild(cell.firstChild);
  cell.style.whiteSpace = "";
  cell.appendChild(nested);
  if (wasOptional) setLastClass(cell, "TBT5");
  else cell.removeAttribute("class");
  putCaret(dr.cells[0]);
}

function onKeyDown(ev) {
  var cell = currentCell();
  if (!cell) return;
  var isData = cell.nodeName === "TD";
  if (ev.ctrlKey && !ev.altKey) {
    var key = ev.key;
    if (key === "ArrowDown" || key === "ArrowUp") {
      if (isData) insertRow(cell, key === "ArrowDown");
      ev.preventDefault();
    } else if (key === "Delete") {
      deleteRow(cell);
      ev.preventDefault();
    } else if (key === "e" || key === "E") {
      if (isData && isOptional(cell)) toggleOptional(cell);
      ev.preventDefault();
    } else if (key === "q" || key === "Q") {
      if (isData) expandCell(cell);
      ev.preventDefault();
    }
    return;
  }
  if (!isData) return;
  // A typed character is one key of one character, which may be two
  // UTF-16 units long (an emoji).
  if (Array.from(ev.key).length === 1 && !ev.metaKey && lastClass(cell) === "TBT4") {
    setLastClass(cell, "TBT5");
  } else if ((ev.key === "Backspace" || ev.key === "Delete") && lastClass(cell) === "TBT5") {
    // Looked at once the key has done its work.
    setTimeout(function () {
      if (lastClass(cell) === "TBT5" && !nestedTable(cell) && isBlankCell(cell)) setLastClass(cell, "TBT4");
    }, 0);
  }
}

function onClick(ev) {
  var t = ev.target;
  if (t.nodeName === "INPUT") {
    save();
    return;
  }
  if (t.nodeName === "BODY" || t.nodeName === "DIV" || t.nodeType === 3 || t.nodeName === "HTML") {
    var table = (t.nodeName === "HTML" ? document.body : t).querySelector("table");
    if (table && table.rows.length) putCaret(firstCellOfRow(table.rows[table.rows.length - 1]));
  } else if (t.nodeName === "TD" && nestedTable(t)) {
    var inner = nestedTable(t);
    if (inner.rows.length) putCaret(firstCellOfRow(inner.rows[inner.rows.length - 1]));
  } else if (t.nodeName === "TR") {
    Array.prototype.forEach.call(t.cells, addBreak);
  }
}

// ------------------------------------------------------------ saving

// Cell texts are escaped by the browser's escape(): letters, digits and
// @*_+-./ stay, other characters become "%XX" or, above code 255, "%uXXXX".

function escapedTable(table) {
  var rows = ownRows(table).map(escapedRow);
  return (isTupleTable(table) ? "${" : "{") + rows.join(", ") + "}";
}

function escapedRow(row) {
  var cells = Array.prototype.map.call(row.cells, escapedCell);
  return (lastClass(row) === "TBT2" ? "$[" : "[") + cells.join(", ") + "]";
}

function escapedCell(cell) {
  if (cell.nodeName === "TH") return escape(cellText(cell));
  var cls = cell.getAttribute("class") || "";
  if (/TBT4\s*$/.test(cls)) return "?!";
  var prefix = /TBT5\s*$/.test(cls) ? "?" : "";
  var nested = nestedTable(cell);
  if (nested) return prefix + escapedTable(nested);
  if (/(^|\s)TBT3(\s|$)/.test(cls)) {
    var whole = isBlankCell(cell) ? emptyStructure(columnHeaderText(cell), 0)
                                   : typedList(columnHeaderText(cell), cellText(cell));
    if (whole !== null) return prefix + whole;
  }
  return prefix + escape(cellText(cell));
}

// Text typed into the cell of a list of plain values (the names of a
// person's children), whose table was never opened, is that list: one
// value a line. Null for a column of another structure.
function typedList(headerText, text) {
  var comp = plainListElement(headerText);
  if (comp === null) return null;
  var rows = text.split("\n").filter(function (l) { return l.trim() !== ""; });
  return "{" + ["[" + escape(comp) + "]"].concat(rows.map(function (l) { return "[" + escape(l) + "]"; })).join(", ") + "}";
}

// The element of a column that is a list of plain values: its name, or its
// type for values without names of their own; null for a column of another
// structure.
function plainListElement(headerText) {
  var s = structureOfName(headerName(headerText));
  if (!s || !s.collection || s.comps.length !== 1) return null;
  var comp = s.comps[0];
  if (headerIsOptional(comp) || structureOfName(headerName(comp))) return null;
  return comp;
}

// The header text of a data cell's column.
function columnHeaderText(cell) {
  var table = tableOf(cell);
  var header = table ? headerRow(table) : null;
  if (!header) return "";
  var h = header.cells[Array.prototype.indexOf.call(cell.parentNode.cells, cell)];
  return h ? cellText(h) : "";
}

// A cell of a structure that was left empty (as in a new row) is saved as
// the table that Ctrl+Q would open in it, left empty: a collection without
// rows, or a tuple of empty cells (which the save leaves out). Saved as an
// empty cell it would be no value, and its column would become optional.
function emptyStructure(headerText, depth) {
  var s = depth > MAX_SCHEME_DEPTH ? null : structureOfName(headerName(headerText));
  if (!s) return null;
  var head = s.comps.map(function (c) { return escape(c); }).join(", ");
  if (s.collection) return "{[" + head + "]}";
  var cells = s.comps.map(function (c) {
    if (headerIsOptional(c)) return "?!";
    var inner = emptyStructure(c, depth + 1);
    return inner === null ? "" : inner;
  });
  return "${$[" + head + "], [" + cells.join(", ") + "]}";
}

// The scheme table and the data table as one escaped table text.
function tableText() {
  var dtd = document.getElementById("dtd").querySelector("table");
  var data = document.getElementById("table").querySelector("table");
  return (dtd ? escapedTable(dtd) : "{}") + "\n" + (data ? escapedTable(data) : "{}");
}

function fileName() {
  var el = document.getElementById("filename");
  var name = "";
  (function collect(n) {
    for (var c = n.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3) name += c.data;
      else collect(c);
    }
  })(el);
  return name;
}

function post(url, body) {
  return fetch(url, {
    method: "POST",
    headers: { "Content-type": "application/x-www-form-urlencoded" },
    body: body,
    credentials: "same-origin"
  });
}

// Saves the table under the page's file name. A change that would change
// the type of its column is saved only when the user agrees, and a file of
// that name is only overwritten when the user confirms it, as on the start
// page. Every answer is shown: the server's, a refusal or a failure.
function save() {
  var name = fileName();
  var text = tableText();
  var failed = function (why) { alert("The table was not saved: " + why); };
  return typeChanges(text).then(function (changes) {
    if (changes.length && !confirm(typeQuestion(changes))) return;
    return post("web/file.cgi", "exist\n" + name + "\n").then(answered).then(function (exists) {
      if (exists === "yes" && !confirm("Overwrite \"" + name + "\" ?")) return;
      return post("web/calc.cgi", "save\n" + name + "\n" + text).then(answered).then(function (answer) {
        if (answer === "wrote " + name) savedAs(text);
        alert(answer);
      });
    });
  }).catch(function (e) {
    failed(e && e.message ? e.message : String(e));
  });
}

// The text of an answer with the status 200; any other status is a failure.
function answered(resp) {
  return resp.text().then(function (t) {
    if (resp.status !== 200) throw new Error("the server answered " + resp.status + (t ? ": " + t : ""));
    return t;
  });
}

// ------------------------------------------------------------ column types
//
// The readers give a column the type of its values, guessed from their
// look; values of different types make a column of mixed values (MIXE),
// which sums pass over. An empty cell is no value: the save leaves it out of
// its record, and its column becomes optional, keeping the type of its
// values. Before it saves, the page asks the server which rules the saved
// file would read back with, for the table as it was last loaded or saved
// and for the table as it is, and asks the user about every column whose
// type would change or that would become optional: it names the column,
// the types, and what the save writes for each changed cell.

var VALUE_TYPES = ["ZAHL", "PZAHL", "RATIO", "BOOL", "TEXT", "WORT", "ONR", "BAR"];
var NUMBER_TYPES = ["ZAHL", "PZAHL", "RATIO"];
// Header texts of values without names of their own: their type.
var UNNAMED_VALUES = VALUE_TYPES.concat(["MIXE", "MIX"]);
// A rule of values: a base type, mixed values, or a list of them ("WORTl",
// "WORT? l" where an element may be left out).
var VALUE_RULE = /^(ZAHL|PZAHL|RATIO|BOOL|TEXT|WORT|ONR|BAR|MIXE|MIX)(\?)?\s*(m-|b-|l-|[mbl?as])?$/;
// The parts of a rule that may be left out: a name followed by "?".
var OPTIONAL_PART = /([^\s(),|?]+)\?/g;
// Changed cells the question names, for each column, before "and n more".
var NAMED_CHANGES = 5;

// The table text as it was last loaded or saved, and the rules its saved
// file reads back with (asked once).
var savedText = null;
var savedRules = null;

// The text of every cell as it was last loaded or saved.
var loadedText = new WeakMap();

function rememberCells() {
  Array.prototype.forEach.call(document.querySelectorAll("td"), function (cell) {
    loadedText.set(cell, cellText(cell));
  });
}

// The cells that held an empty text ("") when the table was loaded. The
// save writes an empty cell without a value, so such a cell, left as it
// is, loses its value and makes its column optional; the page names it in
// its question. Once saved, the file holds no empty texts any more.
var emptyTexts = [];

function rememberEmptyTexts() {
  emptyTexts = valueCells().filter(function (cell) {
    return lastClass(cell) !== "TBT5" && cellText(cell) === "";
  });
}

// After a save, the saved table is the one changes are measured against.
function savedAs(text) {
  if (text !== savedText) savedRules = null;
  savedText = text;
  rememberCells();
  emptyTexts = [];
}

// The number of cells, by the name of their column, that held an empty
// text when the table was loaded and that the save writes without a value.
function emptyTextsKept() {
  var out = {};
  emptyTexts.forEach(function (cell) {
    if (!cell.isConnected || isOptional(cell) || cellText(cell) !== "") return;
    var name = columnName(cell);
    out[name] = (out[name] || 0) + 1;
  });
  return out;
}

// The rules, name to scheme text, that a table text reads back with once
// saved; null when the save would refuse it (it then says why itself).
function rulesOf(text) {
  return post("web/calc.cgi", "savetypes\n" + text).then(answered).then(function (answer) {
    if (answer.indexOf("<META!\n") !== 0) return null;
    var rules = {};
    answer.split("\n").forEach(function (line) {
      var i = line.indexOf(" ! ");
      if (i > 0) rules[line.substring(0, i)] = line.substring(i + 3);
    });
    return rules;
  });
}

// The type of a rule of values ("WORTl" holds values of the type WORT), or
// null for a rule of structure.
function valueType(rule) {
  var m = rule === undefined ? null : VALUE_RULE.exec(rule);
  return m ? m[1] : null;
}

// The type a text reads as, by its look; used to say what a changed value
// is saved as.
function textType(text) {
  if (text.indexOf(" ") >= 0) return "TEXT";
  var bare = text.replace(/'/g, "");
  if (!/[0-9]/.test(text) && !/^[+-]?(inf|infinity|nan)$/i.test(bare)) {
    if (text === "|") return "BAR";
    if (text === "si" || text === "no") return "BOOL";
    return "WORT";
  }
  var integer = /^[+-]?[0-9]+$/;
  if (text.indexOf("/") >= 0) {
    var parts = bare.split("/");
    if (parts.length === 2 && integer.test(parts[0]) && /^[0-9]+$/.test(parts[1])) return "RATIO";
  } else {
    if (integer.test(bare) || /^[+-]?[0-9]+[em][0-9]+$/.test(bare)) return "ZAHL";
    if (/^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)(e[+-]?[0-9]+)?$/i.test(bare.replace(/_/g, "")) ||
        /^[+-]?(inf|infinity|nan)$/i.test(bare)) return "PZAHL";
  }
  return /^[0-9]+(\.[0-9]+)*$/.test(text) ? "ONR" : "WORT";
}

// The name under which a data cell's value stands in the saved file: the
// name of its column; for a value of a list without names of its own (a
// column headed by the values' type) the name of the list's column.
function columnName(cell) {
  var name = headerName(columnHeaderText(cell));
  if (UNNAMED_VALUES.indexOf(name) < 0) return name;
  var table = tableOf(cell);
  var holder = table ? cellAt(table.parentNode) : null;
  return holder && holder.nodeName === "TD" ? columnName(holder) : name;
}

// The cells that hold a value (no nested structure, not an empty optional
// cell).
function valueCells() {
  var holder = document.getElementById("table");
  return Array.prototype.filter.call(holder ? holder.querySelectorAll("td") : [], function (cell) {
    var c = cell.getAttribute("class") || "";
    if (nestedTable(cell) || /TBT4\s*$/.test(c) || /(^|\s)TBT3(\s|$)/.test(c)) return false;
    var table = tableOf(cell);
    return table !== null && cell.parentNode !== headerRow(table);
  });
}

// The changed values by the name of their column: the texts of the cells
// that were changed or added since the table was loaded or saved (an empty
// cell as ""), and the lines typed into the cell of a list whose table was
// never opened.
function changedValues() {
  var out = {};
  var add = function (name, text) { (out[name] = out[name] || []).push(text); };
  valueCells().forEach(function (cell) {
    var text = cellText(cell);
    if (text !== loadedText.get(cell)) add(columnName(cell), text);
  });
  Array.prototype.forEach.call(document.querySelectorAll("#table td"), function (cell) {
    var c = cell.getAttribute("class") || "";
    if (!/(^|\s)TBT3(\s|$)/.test(c) || nestedTable(cell)) return;
    var text = cellText(cell);
    if (text === loadedText.get(cell)) return;
    if (isBlankCell(cell)) {
      emptyCellsOf(columnHeaderText(cell), 0).forEach(function (n) { add(n, ""); });
      return;
    }
    var comp = plainListElement(columnHeaderText(cell));
    if (comp === null) return;
    var name = UNNAMED_VALUES.indexOf(comp) >= 0 ? columnName(cell) : comp;
    text.split("\n").filter(function (l) { return l.trim() !== ""; }).forEach(function (l) { add(name, l); });
  });
  return out;
}

// The names of the empty cells that a structure left empty is saved with
// (emptyStructure): none for a collection, the parts of a tuple.
function emptyCellsOf(headerText, depth) {
  var s = depth > MAX_SCHEME_DEPTH ? null : structureOfName(headerName(headerText));
  if (!s || s.collection) return [];
  var names = [];
  s.comps.forEach(function (comp) {
    if (headerIsOptional(comp)) return;
    if (structureOfName(headerName(comp))) names = names.concat(emptyCellsOf(comp, depth + 1));
    else names.push(headerName(comp));
  });
  return names;
}

// The names of the parts of a rule that may be left out.
function optionalParts(rule) {
  var out = [];
  var m;
  OPTIONAL_PART.lastIndex = 0;
  while ((m = OPTIONAL_PART.exec(rule)) !== null) out.push(m[1]);
  return out;
}

// The columns whose type the save would change or that it would make
// optional, each with its type before and after (a change of type), or
// the type it keeps (a column made optional), and the changed values in it.
function typeChanges(text) {
  var before = savedRules !== null ? Promise.resolve(savedRules)
             : rulesOf(savedText).then(function (r) { savedRules = r; return r; });
  return Promise.all([before, rulesOf(text)]).then(function (r) {
    var was = r[0];
    var now = r[1];
    if (was === null || now === null) return [];
    var values = changedValues();
    var changes = [];
    var byColumn = {};
    var change = function (name) {
      if (!byColumn[name]) {
        byColumn[name] = { column: name, was: null, becomes: null, optional: false, keeps: null,
                           values: values[name] || [], emptyTexts: 0 };
        changes.push(byColumn[name]);
      }
      return byColumn[name];
    };
    Object.keys(now).forEach(function (name) {
      var a = valueType(was[name]);
      var b = valueType(now[name]);
      if (a !== null && b !== null && a !== b) {
        var c = change(name);
        c.was = a;
        c.becomes = b;
      }
      if (was[name] === undefined) return;
      // A part that may be left out now and could not before: a column
      // that holds an empty cell. Values without names of their own are
      // named by the rule that holds them, their list's column.
      var before = optionalParts(was[name]);
      optionalParts(now[name]).forEach(function (part) {
        if (before.indexOf(part) >= 0) return;
        var unnamed = UNNAMED_VALUES.indexOf(part) >= 0;
        var o = change(unnamed ? name : part);
        o.optional = true;
        o.keeps = unnamed ? part : valueType(now[part]);
      });
    });
    // A column whose empty texts the save writes without values: the rules
    // of the table as loaded make it optional already, so it is named here.
    var kept = emptyTextsKept();
    Object.keys(kept).forEach(function (name) {
      var keeps = keptType(now, name);
      if (keeps === null) return;
      var o = change(name);
      o.optional = true;
      o.emptyTexts = kept[name];
      if (o.becomes === null) o.keeps = keeps || null;
    });
    return changes;
  });
}

// Whether the rules of a saved table let the values of a column be left
// out: the type they keep ("" where no rule says it), or null when they may
// not. Values without names of their own are left out in the rule of their
// list's column.
function keptType(rules, name) {
  var found = null;
  Object.keys(rules).forEach(function (rule) {
    optionalParts(rules[rule]).forEach(function (part) {
      if (part === name) found = valueType(rules[name]) || "";
      else if (rule === name && UNNAMED_VALUES.indexOf(part) >= 0) found = part;
    });
  });
  return found;
}

// What the save writes for a changed value.
function savedValue(text) {
  var t = textType(text);
  var what = NUMBER_TYPES.indexOf(t) >= 0 ? "a number" : "a text";
  var comma = /^[+-]?[0-9]+,[0-9]+$/.test(text)
      ? " (a decimal number takes a point: " + text.replace(",", ".") + ")" : "";
  return "\"" + text + "\" is saved as " + what + comma;
}

// What the save does with the empty cells of a column made optional: the
// cells left empty, and those that held an empty text when loaded.
function emptiedCells(c) {
  var empty = c.values.filter(function (v) { return v === ""; }).length;
  var loaded = c.emptyTexts;
  if (loaded === 0) {
    if (empty === 1) return "an empty cell is saved without a value";
    return (empty > 1 ? empty : "its") + " empty cells are saved without a value";
  }
  var what = [];
  if (empty > 0) what.push(empty === 1 ? "an empty cell" : empty + " empty cells");
  what.push(loaded === 1 ? "a cell that holds an empty text (\"\")"
                         : loaded + " cells that hold an empty text (\"\")");
  return what.join(" and ") + (empty + loaded === 1 ? " is" : " are") + " saved without a value";
}

function typeQuestion(changes) {
  return changes.map(function (c) {
    if (c.becomes === null) {
      return "The column " + c.column + " becomes optional: " + emptiedCells(c) +
             (c.keeps !== null ? "; its values keep the type " + c.keeps : "") + ".";
    }
    var mixed = c.becomes === "MIXE" || c.becomes === "MIX";
    var sums = NUMBER_TYPES.indexOf(c.was) >= 0 ? " whose texts sums pass over" : "";
    var head = "The column " + c.column + " holds values of the type " + c.was + "; saved, it becomes " + c.becomes +
               (mixed ? ", a column of mixed values" + sums : "");
    var lines = [];
    if (c.optional) lines.push(emptiedCells(c) + ", and " + c.column + " becomes optional");
    // The values of another type than the column's; all of them where the
    // look of none tells it.
    var typed = c.values.filter(function (v) { return v !== ""; });
    var other = typed.filter(function (v) { return textType(v) !== c.was; });
    if (other.length) typed = other;
    typed.slice(0, NAMED_CHANGES).forEach(function (v) { lines.push(savedValue(v)); });
    if (typed.length > NAMED_CHANGES) lines.push("and " + (typed.length - NAMED_CHANGES) + " more values");
    return head + (lines.length ? ":\n- " + lines.join("\n- ") : ".");
  }).join("\n") + "\nSave all the same?";
}

// Leaving the page (reload, another address, closing it) asks first while
// the table was changed since it was loaded or saved.
function beforeUnload(ev) {
  if (tableText() === savedText) return;
  ev.preventDefault();
  ev.returnValue = "";
}

// ------------------------------------------------------------ start

function startEditing() {
  Array.prototype.forEach.call(document.querySelectorAll("td"), addBreak);
  rememberCells();
  rememberEmptyTexts();
  savedText = tableText();
  window.addEventListener("beforeunload", beforeUnload);
  document.body.contentEditable = "true";
  document.addEventListener("keydown", onKeyDown, true);
  document.addEventListener("click", onClick, true);
  document.addEventListener("dblclick", function () { alert("..."); }, true);
}

if (document.readyState === "loading") window.addEventListener("load", startEditing);
else startEditing();
