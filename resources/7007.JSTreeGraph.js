// Lays out and draws a tree of boxes (an organisation diagram) inside a container element.
// A node is a plain object {Content, Width, Nodes}: Content is the box's HTML, Width its width as the
// page measured its lines, Nodes its children.
// The page calls, in this order: PrepareTree, getLevelMaxHeight, setLevelMaxHeight, TreeCanFit,
// DrawTree. Sizes are in pixels.

var TREE_DIV_HEIGHT = 17;    // box height per line (div) of its content
var TREE_MIN_WIDTH = 100;
var TREE_GAP = 40;           // horizontal room between neighbouring boxes
var TREE_TOP = 10;           // top of the root box
var TREE_LEVEL_GAP = 25;     // vertical room between a box and its children
var TREE_MAX_LEVEL_WIDTH = 874;
var TREE_LEVELS = 6;         // levels whose width is tracked

function TreeChildren(node) {
    return node.Nodes === undefined || node.Nodes === null ? [] : node.Nodes;
}

// Calls visit(node) for the node and its descendants, a node before its children.
function TreeVisit(node, visit) {
    visit(node);
    var children = TreeChildren(node);
    for (var i = 0; i < children.length; i++) {
        TreeVisit(children[i], visit);
    }
}

function TreeBoxHeight(content) {
    var divs = content.match(/<div/g);
    return TREE_DIV_HEIGHT * (divs === null ? 0 : divs.length);
}

// Gives every node its Level, ParentNode, LeftNode (the previous sibling, or for a first child
// the rightmost node placed so far on its level), Height and Width.
function PrepareTree(options) {
    var root = options.RootNode;
    var lastOnLevel = [];
    function link(node) {
        var children = TreeChildren(node);
        for (var i = 0; i < children.length; i++) {
            var child = children[i];
            child.Level = node.Level + 1;
            child.ParentNode = node;
            child.LeftNode = i === 0 ? (lastOnLevel[child.Level] || null) : children[i - 1];
            link(child);
        }
        if (children.length > 0) {
            lastOnLevel[node.Level + 1] = children[children.length - 1];
        }
    }
    root.Level = 0;
    root.ParentNode = null;
    root.LeftNode = null;
    link(root);
    TreeVisit(root, function (node) {
        var content = node.Content === undefined ? '' : String(node.Content);
        node.Height = TreeBoxHeight(content);
        node.Width = Math.max(node.Width === undefined ? 0 : node.Width, TREE_MIN_WIDTH);
    });
}

// container[0..2]: the greatest box height on the levels 1, 2 and 3.
function getLevelMaxHeight(root, container) {
    for (var i = 0; i < 3; i++) {
        container[i] = container[i] || 0;
    }
    TreeVisit(root, function (node) {
        if (node.Level >= 1 && node.Level <= 3 && node.Height > container[node.Level - 1]) {
            container[node.Level - 1] = node.Height;
        }
    });
    return container;
}

// Boxes on the levels 1 to 3 take their level's common height; others keep their own.
function setLevelMaxHeight(root, container) {
    TreeVisit(root, function (node) {
        node.maxLevelHeightProperty = node.Level >= 1 && node.Level <= 3 ? container[node.Level - 1] : null;
    });
}

function TreeShift(node, distance) {
    var children = TreeChildren(node);
    for (var i = 0; i < children.length; i++) {
        TreeVisit(children[i], function (n) { n.Left += distance; });
    }
}

function TreeSetConnectors(node) {
    node.TopX = node.Left + Math.floor(node.Width / 2);
    node.TopY = node.Top;
    node.BottomX = node.TopX;
    node.BottomY = node.Top + node.Height;
}

// Places the boxes (Left, Top) and answers whether the tree fits the page width.
function TreeCanFit(options, boxWidth, boxHeight) {
    var root = options.RootNode;
    if (options.Layout === 'Vertical') {
        var row = 0;
        TreeVisit(root, function (node) {
            node.Width = boxWidth;
            node.Height = boxHeight;
            node.Left = node.Level * 50;
            node.Top = TREE_TOP + row * (boxHeight + 30);
            row++;
            TreeSetConnectors(node);
        });
        return true;
    }
    var levelWidth = [];
    for (var l = 0; l < TREE_LEVELS; l++) {
        levelWidth[l] = 0;
    }
    function place(node) {
        var children = TreeChildren(node);
        for (var i = 0; i < children.length; i++) {
            place(children[i]);
        }
        var left = node.LeftNode;
        if (children.length > 0) {
            var first = children[0];
            var last = children[children.length - 1];
            var span = last.Left + last.Width - first.Left;
            node.Left = first.Left + Math.floor(span / 2) - Math.floor(node.Width / 2);
            // Right of its left neighbour, and of the diagram's left edge when wider than its children.
            var least = left ? left.Left + left.Width + TREE_GAP : 0;
            if (least > node.Left) {
                var distance = least - node.Left;
                node.Left += distance;
                TreeShift(node, distance);
            }
        } else {
            node.Left = left ? left.Left + left.Width + TREE_GAP : 0;
        }
        if (node.Level < TREE_LEVELS) {
            if (node.Left !== 0 && node.Left > levelWidth[node.Level]) {
                levelWidth[node.Level] = node.Left;
            } else {
                levelWidth[node.Level] += node.Width + TREE_GAP;
            }
        }
    }
    place(root);
    TreeVisit(root, function (node) {
        var parent = node.ParentNode;
        if (!parent) {
            node.Top = TREE_TOP;
        } else {
            var above = parent.maxLevelHeightProperty ? parent.maxLevelHeightProperty : parent.Height;
            node.Top = parent.Top + TREE_LEVEL_GAP + above;
        }
        TreeSetConnectors(node);
    });
    for (var k = 0; k < TREE_LEVELS - 1; k++) {
        if (levelWidth[k] > TREE_MAX_LEVEL_WIDTH) {
            return false;
        }
    }
    return levelWidth[TREE_LEVELS - 1] === 0;
}

function TreeLine(container, left, top, width, height) {
    var line = document.createElement('div');
    line.className = 'NodeLine';
    line.style.left = left + 'px';
    line.style.top = top + 'px';
    line.style.width = width + 'px';
    line.style.height = height + 'px';
    container.appendChild(line);
}

// Empties the container and draws one box per node and the connectors between parents and
// children: down to the middle between the two, across, down to the child.
function DrawTree(options) {
    var container = options.Container;
    if (!container) {
        return;
    }
    while (container.firstChild) {
        container.removeChild(container.firstChild);
    }
    TreeVisit(options.RootNode, function (node) {
        var box = document.createElement('div');
        box.className = node.Class ? node.Class : (node.Collapsed ? 'NodeCollapsed' : 'Node');
        box.style.left = node.Left + 'px';
        box.style.top = node.Top + 'px';
        box.style.width = node.Width + 'px';
        box.style.height = node.Height + 'px';
        box.innerHTML = "<div class='NodeContent'>" + node.Content + '</div>';
        if (node.ToolTip) {
            box.title = node.ToolTip;
        }
        if (options.OnNodeClick) {
            box.onclick = (function (n) { return function () { options.OnNodeClick(n); }; })(node);
        }
        container.appendChild(box);
    });
    TreeVisit(options.RootNode, function (node) {
        var parent = node.ParentNode;
        if (!parent) {
            return;
        }
        var middle = parent.BottomY + Math.floor((node.TopY - parent.BottomY) / 2);
        TreeLine(container, parent.BottomX, parent.BottomY, 1, middle - parent.BottomY);
        TreeLine(container, Math.min(parent.BottomX, node.TopX), middle,
                 Math.abs(node.TopX - parent.BottomX) + 1, 1);
        TreeLine(container, node.TopX, middle, 1, node.TopY - middle);
    });
}
