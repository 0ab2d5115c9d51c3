import Tavrik.Design

TavrikCheckbox {}
